// Saving a take to the videos folder in the headless program, as a user does it: a script
// records a short take, chooses "Save to Photos" in the share sheet, confirms the saved
// alert and answers the rate question; the video lands in the videos folder under the home
// folder, the answer in the documents folder, and the store's review page is opened. The
// sheet's next "Save to Photos" saves the same video again, with no new export.
#include "platform/foundation/PropertyValue.h"
#include "tests/frontend/ProgramRun.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace programtest;

TEST(PhotosRun, ATakeSavedFromTheShareSheetLandsInTheVideosFolderAndTheRateQuestionFollows) {
    const std::string dir = testenv::makeScratchDir("photos-run"), frames = dir + "/frames";
    writeText(dir + "/settings.json",
              R"({"store": {"review_host": "store.example", "id": {"phone": "3141"}}})");
    // The record button twice, "Save to Photos" in the sheet, "OK" on the saved alert,
    // "Rate It!" on the rate question; "Save to Photos" again in the sheet.
    writeText(dir + "/script.json", R"({ "events": [ { "at": 0.5, "tap": [30, 30] },
                                                  { "at": 2.5, "tap": [30, 30] },
                                                  { "at": 3.0, "tap": [160, 226] },
                                                  { "at": 4.5, "tap": [160, 255] },
                                                  { "at": 5.5, "tap": [228, 269] },
                                                  { "at": 6.5, "tap": [160, 226] } ] })");
    const Finished run = runWithHomeIn(dir, "7.5");
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;

    // The take's video, byte for byte, in ~/Videos/Jibberloo (no desktop folder is set up
    // for this home), and ffprobe reads it.
    // The second, saved without a conversion, is the same video: the way back to the sheet
    // keeps the take's.
    const std::string saved = dir + "/Videos/Jibberloo/AR_Video.mp4";
    const std::string video = readText(dir + "/Videos/Jibberloo/AR_Video 2.mp4");
    ASSERT_FALSE(video.empty()) << "saved again";
    EXPECT_EQ(readText(saved), video);
    const auto again = frameAt(frames, 6.8);
    ASSERT_TRUE(again);
    EXPECT_FALSE(showsSheet(*again)) << "the conversion panel is on show";
    EXPECT_EQ(filledBarPixels(*again), 0) << "no export ran for the same take";
    EXPECT_EQ(testenv::run("ffprobe -v error -show_streams " + testenv::quoted(saved)).status, 0);

    // "Rate It!" is kept and opens the edition's review page.
    const auto properties = plat::readPropertyListFile(dir + "/Documents/properties.plist");
    ASSERT_TRUE(properties && properties->find("didUserRateApp"));
    EXPECT_EQ(properties->find("didUserRateApp")->asInteger(), 3);
    EXPECT_EQ(readText(frames + "/opened-urls.txt"),
              "https://store.example/WebObjects/MZStore.woa/wa/"
              "viewContentsUserReviews?type=Purple+Software&id=3141\n");

    // Then the share sheet again: its "Save to Photos" button where it was tapped.
    const auto sheet = plat::decodeImageFile(frames + "/frame-000060.png");
    const auto before = plat::decodeImageFile(frames + "/frame-000029.png");
    ASSERT_TRUE(sheet && before);
    EXPECT_TRUE(colourAt(*sheet, 60, 226, before->rgba(60, 226), 4)) << "the sheet's button again";
}
