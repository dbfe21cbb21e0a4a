// The listen-then-repeat cycle with the audio on threads of its own, as in the window: the
// virtual sound device runs on its own thread at four times real time while the main
// screen polls its flags from the real main run loop.
#include "tests/app/HeadlessToy.h"

#include <gtest/gtest.h>

using namespace toytest;

namespace {

TEST(ListenThenRepeatThreaded, ThePhraseComesBackAsAChorusWhileTheMainThreadPolls) {
    HeadlessToy toy({.microphone = phrases().one, .realTimeSpeed = 4.0});
    // 7.4 s of microphone and the chorus after it take about 2.4 s; the heard chorus ends
    // the wait early.
    for (double t = 0.5; t < 6.0 && toy.outputStops().empty(); t += 0.5)
        toy.runUntil(t);
    toy.runUntil(toy.now() + 0.5);
    ASSERT_EQ(toy.outputStarts().size(), 1u);
    EXPECT_TRUE(toy.screen().audioController()->recorder().mIsRunning) << "listening again";

    const Samples said = speechfixtures::readWav(phrases().one), out = toy.speaker();
    const std::vector<Span> heard = soundsIn(out);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_GT(heard[0].first, loudSpan(said).end) << "the chorus follows the phrase";
    // A starved real-time microphone loses audio, as a real one does, so on a loaded
    // machine the chorus may come back shorter; its exact length is checked on virtual time.
    EXPECT_GT(heard[0].seconds(), 0.4 * loudSpan(said).seconds() / 1.15);
    EXPECT_LT(heard[0].seconds(), loudSpan(said).seconds() / 1.15 + 0.1);
    EXPECT_GE(peakOf(out), 20000);
    EXPECT_LE(peakOf(out), 25000);
}

} // namespace
