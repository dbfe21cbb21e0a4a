// The sharing screen in the headless program: a script records a take, chooses "Send via
// E-Mail" on the phone's share sheet, then "Save to Photos" for the same take. The PNG
// frames show the conversion panel with its bar filled once the video is made, the sheet
// back afterwards, and the second choice's panel with an empty bar (the video is reused).
#include "platform/graphics/ImageCodec.h"
#include "tests/frontend/ProgramRun.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace programtest;

namespace {

plat::ImageRef frameAt(const std::string& dir, double seconds) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", int(std::lround(seconds * 10)));
    return plat::decodeImageFile(dir + name);
}

// Pixels of the progress bar's filled part (the platform's blue).
int filledBarPixels(const plat::Image& frame) {
    int count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const plat::Rgba p = frame.rgba(x, y);
            count += p.r < 20 && p.g > 105 && p.g < 140 && p.b > 240;
        }
    return count;
}

// The sheet's dark panel at the bottom of the phone's screen.
bool showsSheet(const plat::Image& frame) {
    const plat::Rgba p = frame.rgba(10, 470);
    return p.r < 10 && p.g < 10 && p.b < 10;
}

TEST(ShareRun, AShareChoiceShowsTheFilledConversionBarThenTheSheetAndTheSecondReusesTheVideo) {
    const std::string dir = testenv::makeScratchDir("share"), frames = dir + "/frames";
    const std::string phrase = makePhrase(dir, 1.0, 1.0);
    // The record button twice; then the phone sheet's "Send via E-Mail" (fifth choice) and
    // "Save to Photos" (second).
    writeText(dir + "/script.json", R"({ "events": [ { "at": 0.5, "tap": [30, 30] },
                                                  { "at": 3.5, "tap": [30, 30] },
                                                  { "at": 4.05, "tap": [160, 382] },
                                                  { "at": 5.05, "tap": [160, 226] } ] })");
    const Finished run =
        programtest::run(programPath(),
                         {"--headless", "--documents", dir + "/Documents", "--mic", phrase, "--frames",
                          frames, "--script", dir + "/script.json", "--until", "6.0"},
                         dir);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;

    const auto before = frameAt(frames, 4.0), made = frameAt(frames, 4.2), back = frameAt(frames, 4.5),
               reused = frameAt(frames, 5.2), again = frameAt(frames, 5.5);
    ASSERT_TRUE(before && made && back && reused && again);
    EXPECT_TRUE(showsSheet(*before));
    EXPECT_EQ(filledBarPixels(*before), 0);
    // The panel's bar full across its width while the finished conversion is on show.
    EXPECT_GT(filledBarPixels(*made), 150 * 5) << "a filled bar";
    EXPECT_FALSE(showsSheet(*made));
    EXPECT_TRUE(showsSheet(*back)) << "until the flows arrive, the sheet comes back";
    EXPECT_EQ(filledBarPixels(*back), 0);
    EXPECT_EQ(filledBarPixels(*reused), 0) << "no export ran for the same take";
    EXPECT_FALSE(showsSheet(*reused)) << "the panel is on show";
    EXPECT_TRUE(showsSheet(*again));
    EXPECT_TRUE(std::filesystem::exists(dir + "/Documents/AR/AR_Video.mp4"));
}

} // namespace
