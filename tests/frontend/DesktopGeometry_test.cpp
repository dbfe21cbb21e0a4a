#include "frontend/desktop/DesktopKeys.h"
#include "frontend/desktop/ScreenFit.h"
#include "platform/ui/Orientation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace frontend;

namespace {

TEST(DesktopGeometry, TheScreenFitsTheWindowCentredAndPositionsMapBack) {
    const struct {
        double windowWidth, windowHeight;
        double scale, x, y;
    } cases[] = {
        {320, 480, 1.0, 0, 0},    // exactly the device
        {640, 960, 2.0, 0, 0},    // twice
        {1000, 960, 2.0, 180, 0}, // wider: black bars left and right
        {320, 600, 1.0, 0, 60},   // taller: bars above and below
        {160, 480, 0.5, 0, 120},  // smaller than the device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowWidth);
        const ScreenFit fit = fitScreen({320, 480}, c.windowWidth, c.windowHeight);
        EXPECT_DOUBLE_EQ(fit.scale, c.scale);
        EXPECT_DOUBLE_EQ(fit.x, c.x);
        EXPECT_DOUBLE_EQ(fit.y, c.y);
        const plat::Point corner = fit.toPoints(c.x + 320 * c.scale, c.y + 480 * c.scale);
        EXPECT_DOUBLE_EQ(corner.x, 320);
        EXPECT_DOUBLE_EQ(corner.y, 480);
    }
}

TEST(DesktopGeometry, ANewWindowTakesMostOfTheDesktopUpToTwiceTheDevice) {
    EXPECT_DOUBLE_EQ(windowScaleFor({320, 480}, 3840, 2160), 2.0);
    EXPECT_DOUBLE_EQ(windowScaleFor({320, 480}, 1024, 768), 0.9 * 768 / 480);
    EXPECT_DOUBLE_EQ(windowScaleFor({768, 1024}, 1920, 1080), 0.9 * 1080 / 1024);
    EXPECT_DOUBLE_EQ(windowScaleFor({320, 480}, 0, 0), 1.0);
}

TEST(DesktopKeys, ArrowsTipTheDeviceTheirWayAndFunctionKeysSendApplicationEvents) {
    const double tip = std::sin(65.0 * M_PI / 180.0), corner = tip / std::sqrt(2.0);
    const struct {
        ArrowKeys keys;
        double x, y;
    } cases[] = {
        {{}, 0, 0},
        {{.left = true}, -tip, 0},
        {{.right = true}, tip, 0},
        {{.up = true}, 0, tip},
        {{.down = true}, 0, -tip},
        {{.left = true, .right = true}, 0, 0},
        {{.right = true, .up = true}, corner, corner},
    };
    for (const auto& c : cases) {
        const Tilt tilt = tiltFor(c.keys);
        EXPECT_NEAR(tilt.x, c.x, 1e-12);
        EXPECT_NEAR(tilt.y, c.y, 1e-12);
        // Still one g in all, the screen facing up.
        EXPECT_NEAR(tilt.x * tilt.x + tilt.y * tilt.y + tilt.z * tilt.z, 1.0, 1e-12);
        EXPECT_LT(tilt.z, 0);
        // Tipped, a tablet no longer lies face up; flat, it does.
        const bool tipped = c.x != 0 || c.y != 0;
        EXPECT_EQ(plat::deviceOrientationFor(tilt.x, tilt.y, tilt.z, plat::DeviceOrientation::FaceUp) ==
                      plat::DeviceOrientation::FaceUp,
                  !tipped);
    }
    EXPECT_EQ(commandForFunctionKey(1), KeyCommand::ResignActive);
    EXPECT_EQ(commandForFunctionKey(2), KeyCommand::BecomeActive);
    EXPECT_EQ(commandForFunctionKey(3), KeyCommand::MemoryWarning);
    EXPECT_EQ(commandForFunctionKey(4), KeyCommand::None);
    EXPECT_NE(windowKeysHelp().find("F3"), std::string::npos);
}

} // namespace
