// A take's replay with the audio on threads of its own, as in the window: the output
// queue reports running on its thread, which hands the start time to the held replay.
#include "recording/RecordingAnimation.h"
#include "tests/app/HeadlessToy.h"

#include <gtest/gtest.h>

using namespace toytest;

namespace {

TEST(TakeThreaded, TheReplayWaitsForItsSoundOnTheOutputThreadAndRunsToItsEnd) {
    HeadlessToy toy({.microphone = phrases().one, .realTimeSpeed = 1.0});
    MumbletViewController& screen = toy.screen();
    AnimRecording& take = AnimRecording::sharedRecording();
    toy.runUntil(0.3);
    HeadlessToy::press(*screen.recordVideoButton());
    // The phrase starts at 1 s: the take stops while the characters listen, on the main
    // thread, with the microphone's thread stopped.
    toy.runUntil(1.8);
    HeadlessToy::press(*screen.recordVideoButton());
    ASSERT_FALSE(take.isRecording());
    const size_t frames = take.imagePaths().size();
    ASSERT_GE(frames, 10u);

    std::shared_ptr<plat::ActionSheet> sheet = screen.actionSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    const size_t starts = toy.outputStarts().size();
    HeadlessToy::press(*sheet->buttonAtIndex(0)); // "Play"
    ASSERT_TRUE(screen.isAnimationsReplayInProgress());
    EXPECT_LE(screen.recAnimation()->totalFramesPlayed(), 1) << "held until the sound starts";
    // Held frames never end: the replay ends only once the start time has come over.
    for (double t = toy.now() + 0.5; t < 20.0 && screen.isAnimationsReplayInProgress(); t += 0.5)
        toy.runUntil(t);
    EXPECT_FALSE(screen.isAnimationsReplayInProgress());
    EXPECT_EQ(toy.outputStarts().size(), starts + 1);
    EXPECT_EQ(size_t(screen.recAnimation()->totalFramesPlayed()), frames);
    sheet = screen.actionSheet();
    EXPECT_TRUE(sheet && sheet->isVisible()) << "the sheet is back";
}

} // namespace
