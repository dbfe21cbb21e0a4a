// The about button end to end in a headless run: the frames show the about page after the
// tap and no longer after a touch-down on its close button. The run is seeded: the
// characters' places and moves are random, and a light-green character where the heading
// is looked for would pass for the page.
#include "tests/frontend/ProgramRun.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace programtest;

namespace {

TEST(AboutRun, AboutButtonOpensThePageAndTheCloseButtonTakesItAwayOnTouchDown) {
    const std::string dir = testenv::makeScratchDir("about-run"), frames = dir + "/frames";
    ASSERT_EQ(std::system(("sox -n -r 11025 -c 1 -b 16 " + dir + "/quiet.wav trim 0 3").c_str()), 0);
    writeText(dir + "/script.json", R"({ "events": [
        { "at": 0.5, "tap": [230, 30] },
        { "at": 1.0, "touch": { "phase": "began", "point": [290, 30] } },
        { "at": 1.3, "touch": { "phase": "ended", "point": [290, 30] } } ] })");
    const Finished run = programtest::run(programPath(),
                                          {"--headless", "--documents", dir + "/Documents", "--frames",
                                           frames, "--mic", dir + "/quiet.wav", "--seed", "7", "--script",
                                           dir + "/script.json", "--until", "1.6"},
                                          dir);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(headingInk(*frameAt(frames, 0.4)), 0) << "before the tap";
    EXPECT_GT(headingInk(*frameAt(frames, 0.8)), 100) << "the page's heading";
    EXPECT_EQ(headingInk(*frameAt(frames, 1.1)), 0) << "closed while the finger is still down";
    EXPECT_FALSE(std::filesystem::exists(frames + "/opened-urls.txt")) << "the page's own load stays inside";
}

} // namespace
