// The sharing screen in the headless program: a script records a take and chooses "Send
// via E-Mail" on the phone's share sheet twice for the same take. With no outgoing mail
// server set up, each share ends in the cannot-send alert, whose OK leads back to the
// sheet. The PNG frames show the conversion panel with its bar filled once the video is
// made, the sheet back afterwards, and the second choice's panel with an empty bar (the
// video is reused).
#include "platform/graphics/ImageCodec.h"
#include "tests/frontend/ProgramRun.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace programtest;

namespace {

TEST(ShareRun, AShareChoiceShowsTheFilledConversionBarThenTheSheetAndTheSecondReusesTheVideo) {
    const std::string dir = testenv::makeScratchDir("share"), frames = dir + "/frames";
    const std::string phrase = makePhrase(dir, 1.0, 1.0);
    // The record button twice; then the phone sheet's "Send via E-Mail" (fifth choice) and
    // the alert's OK, twice (the alert names the settings and their file, so its OK stands
    // low).
    writeText(dir + "/script.json", R"({ "events": [ { "at": 0.5, "tap": [30, 30] },
                                                  { "at": 3.5, "tap": [30, 30] },
                                                  { "at": 4.05, "tap": [160, 382] },
                                                  { "at": 4.7, "tap": [160, 364] },
                                                  { "at": 5.05, "tap": [160, 382] },
                                                  { "at": 5.7, "tap": [160, 364] } ] })");
    const Finished run =
        programtest::run(programPath(),
                         {"--headless", "--documents", dir + "/Documents", "--mic", phrase, "--frames",
                          frames, "--script", dir + "/script.json", "--until", "6.0"},
                         dir);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;

    const auto before = frameAt(frames, 4.0), made = frameAt(frames, 4.2), alert = frameAt(frames, 4.6),
               back = frameAt(frames, 4.8), reused = frameAt(frames, 5.2), again = frameAt(frames, 5.8);
    ASSERT_TRUE(before && made && alert && back && reused && again);
    EXPECT_TRUE(showsSheet(*before));
    EXPECT_EQ(filledBarPixels(*before), 0);
    // The panel's bar full across its width while the finished conversion is on show.
    EXPECT_GT(filledBarPixels(*made), 150 * 5) << "a filled bar";
    EXPECT_FALSE(showsSheet(*made));
    EXPECT_FALSE(showsSheet(*alert)) << "the cannot-send alert waits for its OK";
    EXPECT_EQ(filledBarPixels(*alert), 0) << "the panel gave way to the flow";
    EXPECT_TRUE(showsSheet(*back)) << "the alert's OK brings the sheet back";
    EXPECT_EQ(filledBarPixels(*back), 0);
    EXPECT_EQ(filledBarPixels(*reused), 0) << "no export ran for the same take";
    EXPECT_FALSE(showsSheet(*reused)) << "the panel is on show";
    EXPECT_TRUE(showsSheet(*again));
    EXPECT_FALSE(std::filesystem::exists(dir + "/Documents/AR")) << "the run's end took the take's work";
}

// The folders named from the working folder: the video is made all the same, every frame in
// it (each frame of the take, merged into "VideoFrameNNN.jpg" in Documents, is linked into
// the export's folder by a path that holds from there).
TEST(ShareRun, FoldersNamedFromTheWorkingFolderStillMakeTheVideo) {
    const std::string dir = testenv::makeScratchDir("share-relative");
    makePhrase(dir, 1.0, 1.0);
    linkedBundle(dir);
    // The record button twice; then the sheet's "Save to Photos".
    writeText(dir + "/script.json", R"({ "events": [ { "at": 0.5, "tap": [30, 30] },
                                                  { "at": 3.5, "tap": [30, 30] },
                                                  { "at": 4.05, "tap": [160, 226] } ] })");
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    const Finished run =
        wait(spawn(programPath(),
                   {"--headless", "--documents", "Documents", "--bundle", "./bundle", "--mic", "phrase.wav",
                    "--frames", "frames", "--script", "script.json", "--until", "5.5"},
                   out, err, {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config"}, dir),
             out, err);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    const auto made = frameAt(dir + "/frames", 4.2);
    ASSERT_TRUE(made);
    EXPECT_GT(filledBarPixels(*made), 150 * 5) << "the conversion ended with a video";

    const std::string video = dir + "/Videos/Jibberloo/AR_Video.mp4";
    ASSERT_TRUE(std::filesystem::exists(video));
    const testenv::CommandResult frames =
        testenv::run("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
                     "-of csv=p=0 " +
                     testenv::quoted(video));
    ASSERT_EQ(frames.status, 0);
    int merged = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/Documents"))
        merged += entry.path().filename().string().rfind("VideoFrame", 0) == 0;
    EXPECT_GT(merged, 5);
    EXPECT_EQ(std::stoi(frames.output), merged) << "every frame of the take";
}

} // namespace
