// The listen-then-repeat cycle with the audio on threads of its own, as in the window: the
// virtual sound device runs on its own thread in real time while the main
// screen polls its flags from the real main run loop.
#include "tests/app/HeadlessToy.h"

#include <gtest/gtest.h>

using namespace toytest;

namespace {

TEST(ListenThenRepeatThreaded, ThePhraseComesBackAsAChorusWhileTheMainThreadPolls) {
    HeadlessToy toy({.microphone = phrases().one, .realTimeSpeed = 1.0});
    // 7.4 s of microphone and the chorus after it; the first chorus heard ends the wait.
    for (double t = 0.5; t < 14.0 && toy.outputStops().empty(); t += 0.5)
        toy.runUntil(t);
    toy.runUntil(toy.now() + 0.5);
    ASSERT_GE(toy.outputStarts().size(), 1u);
    EXPECT_TRUE(toy.screen().audioController()->recorder().mIsRunning) << "listening again";

    // A starved real-time microphone loses audio, as a real one does (sanitizers and a
    // loaded machine starve it), so the phrase may come back shorter or in pieces; its
    // exact timing and length are checked on virtual time.
    const Samples said = speechfixtures::readWav(phrases().one), out = toy.speaker();
    const std::vector<Span> heard = soundsIn(out);
    ASSERT_GE(heard.size(), 1u);
    EXPECT_GT(heard[0].first, loudSpan(said).first) << "the chorus follows the phrase";
    EXPECT_LT(heard[0].seconds(), loudSpan(said).seconds() / 1.15 + 0.1);
    EXPECT_GE(peakOf(out), 20000);
    EXPECT_LE(peakOf(out), 25000);
}

} // namespace
