// The vector routines behind the motion step: friction, the cap's scaling, the elastic
// collision and the tilt.
#include "animation/BacteriaMotion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CalcNewSpeed, FrictionTakesOffATenthAndStopsSmallSpeeds) {
    const struct {
        float in, out;
    } cases[] = {
        {4.05f, 3.95f}, {-4.05f, -3.95f}, {0.05f, 0.0f},    {-0.05f, 0.0f},
        {0.0f, 0.0f},   {1.0f, 0.9f},     {-20.0f, -19.9f}, {0.15f, 0.05f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(calcNewSpeed(c.in), c.out, 1e-6f) << c.in;
}

TEST(NormalizeVector, LargerComponentBecomesTheMaximum) {
    const struct {
        FloatPoint in;
        int32_t max;
        FloatPoint out;
    } cases[] = {
        {{8, 2}, 5, {5, 1.25f}},                        // the phone's cap
        {{-8, 2}, 5, {-5, 1.25f}},                      // magnitudes, signs kept
        {{30, 30}, 10, {10, 10}},                       // a phone throw
        {{30, 15}, 40, {40, 20}},                       // scaled up as well as down
        {{8, 0}, 5, {8, 0}},                            // a zero component: unchanged
        {{0, -9}, 5, {0, -9}},     {{3, 4}, 0, {3, 4}}, // a maximum of 0: unchanged
    };
    for (const auto& c : cases) {
        const FloatPoint out = normalizeVector(c.in, c.max);
        EXPECT_FLOAT_EQ(out.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_FLOAT_EQ(out.y, c.out.y) << c.in.x << "," << c.in.y;
    }
}

TEST(PointDistanceSquared, SumOfSquares) {
    EXPECT_FLOAT_EQ(pointDistanceSquared({3, 4}, {0, 0}), 25.0f);
    EXPECT_FLOAT_EQ(pointDistanceSquared({-1, 2}, {2, -2}), 25.0f);
}

TEST(Collision2Ds, HeadOnBodiesExchangeTheirSpeedsAlongTheLine) {
    // Body 2 to the right of body 1, the two moving towards each other.
    const auto after = collision2Ds(80, 0, 3, 1, -3, 1);
    ASSERT_TRUE(after);
    EXPECT_FLOAT_EQ(after->vx2, 3);
    EXPECT_FLOAT_EQ(after->vy2, 1);
    EXPECT_FLOAT_EQ(after->vx1, -3);
    EXPECT_FLOAT_EQ(after->vy1, 1);
}

TEST(Collision2Ds, DiagonalContactExchangesOnlyTheComponentAlongTheCentres) {
    // Along the diagonal: body 1 comes in at (2, 2), body 2 stands still.
    const auto after = collision2Ds(50, 50, 2, 2, 0, 0);
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->vx2, 2, 1e-5);
    EXPECT_NEAR(after->vy2, 2, 1e-5);
    EXPECT_NEAR(after->vx1, 0, 1e-5);
    EXPECT_NEAR(after->vy1, 0, 1e-5);
    // Across the line of centres nothing is exchanged.
    const auto across = collision2Ds(60, 0, 1, 5, -1, -2);
    ASSERT_TRUE(across);
    EXPECT_FLOAT_EQ(across->vy2, -2);
    EXPECT_FLOAT_EQ(across->vy1, 5);
}

TEST(Collision2Ds, BodiesMovingApartOrSideBySideGiveNoResult) {
    EXPECT_FALSE(collision2Ds(80, 0, -3, 1, 3, 1)); // moving apart
    EXPECT_FALSE(collision2Ds(80, 0, 1, 1, 1, 1));  // same velocity
    EXPECT_FALSE(collision2Ds(0, 0, 1, 0, -1, 0));  // same place: no direction to collide along
}

TEST(Collision2Ds, ZeroHorizontalDistanceStaysFinite) {
    // Body 2 straight below body 1, approaching it upwards.
    for (float y21 : {50.0f, -50.0f, 0.5f}) {
        const float vy2 = y21 > 0 ? -2.0f : 2.0f;
        const auto after = collision2Ds(0, y21, 0.5f, 0, 1, vy2);
        ASSERT_TRUE(after) << y21;
        for (float v : {after->vx2, after->vy2, after->vx1, after->vy1})
            EXPECT_TRUE(std::isfinite(v)) << y21;
        EXPECT_NEAR(after->vy2, 0, 1e-3) << y21; // the vertical speeds are exchanged
        EXPECT_NEAR(after->vy1, vy2, 1e-3) << y21;
        EXPECT_NEAR(after->vx2, 1, 1e-3) << y21; // the horizontal ones are kept
        EXPECT_NEAR(after->vx1, 0.5f, 1e-3) << y21;
    }
}

TEST(ApplyTilt, FollowsTheDeviceAndItsOrientation) {
    using plat::DeviceOrientation;
    using plat::InterfaceOrientation;
    const FloatPoint g{1.0f, 0.5f};
    const struct {
        bool tablet;
        DeviceOrientation device;
        InterfaceOrientation statusBar;
        FloatPoint delta;
    } cases[] = {
        {false,
         DeviceOrientation::FaceUp,
         InterfaceOrientation::Portrait,
         {0.3f, -0.15f}}, // a phone always tilts
        {true, DeviceOrientation::Portrait, InterfaceOrientation::Portrait, {0.3f, -0.15f}},
        {true, DeviceOrientation::PortraitUpsideDown, InterfaceOrientation::Portrait, {0.3f, 0.15f}},
        {true, DeviceOrientation::LandscapeLeft, InterfaceOrientation::Portrait, {0.3f, -0.15f}},
        {true, DeviceOrientation::LandscapeRight, InterfaceOrientation::LandscapeRight, {-0.3f, -0.15f}},
        {true, DeviceOrientation::FaceUp, InterfaceOrientation::Portrait, {0, 0}},
        {true, DeviceOrientation::FaceDown, InterfaceOrientation::Portrait, {0, 0}},
        {true, DeviceOrientation::Unknown, InterfaceOrientation::Portrait, {0, 0}},
    };
    for (const auto& c : cases) {
        const FloatPoint out = applyTilt({2.0f, 2.0f}, g, c.tablet, c.device, c.statusBar);
        EXPECT_FLOAT_EQ(out.x, 2.0f + c.delta.x) << int(c.device) << " tablet " << c.tablet;
        EXPECT_FLOAT_EQ(out.y, 2.0f + c.delta.y) << int(c.device) << " tablet " << c.tablet;
    }
}

} // namespace
