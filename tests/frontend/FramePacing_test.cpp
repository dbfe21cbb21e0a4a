// When the desktop window draws: a still window sleeps until an event or the run loop's next
// timer, a turning spinner wakes it at each of its steps and no sooner, a view animation
// about sixty times a second.
#include "frontend/FramePacing.h"

#include <gtest/gtest.h>

using frontend::FramePacing;

namespace {

constexpr double kNow = 800000000.0; // a clock's time of today, seconds since 2001
constexpr uint64_t kRevision = 7;

TEST(FramePacing, AStillWindowDrawsOnlyWhenSomethingChanged) {
    FramePacing pacing;
    EXPECT_TRUE(pacing.due(kNow, kRevision, false)) << "the first frame";
    EXPECT_TRUE(pacing.mustShow());
    pacing.drawn(kRevision, false, false, std::nullopt);
    EXPECT_FALSE(pacing.mustShow());
    EXPECT_FALSE(pacing.due(kNow + 3600, kRevision, false)) << "nothing changed in an hour";
    EXPECT_EQ(pacing.waitMilliseconds(kNow, std::nullopt), -1) << "asleep until an event";
    EXPECT_EQ(pacing.waitMilliseconds(kNow, kNow + 2.5), 2500) << "or the run loop's next timer";
    EXPECT_EQ(pacing.waitMilliseconds(kNow, kNow - 1), 0) << "a timer overdue";

    EXPECT_TRUE(pacing.due(kNow, kRevision + 1, false)) << "the view tree changed";
    EXPECT_TRUE(pacing.due(kNow, kRevision, true)) << "the status bar's spinner came";
    pacing.contentLost();
    EXPECT_TRUE(pacing.due(kNow, kRevision, false)) << "the window lost what it showed";
    EXPECT_TRUE(pacing.mustShow());
}

TEST(FramePacing, ATurningSpinnerWakesTheWindowAtItsNextStepAndNoSooner) {
    FramePacing pacing;
    const double step = kNow + 0.05;
    pacing.drawn(kRevision, false, false, step);
    EXPECT_FALSE(pacing.due(kNow + 0.04, kRevision, false));
    EXPECT_TRUE(pacing.due(step, kRevision, false));
    EXPECT_EQ(pacing.waitMilliseconds(kNow, std::nullopt), 50);
    EXPECT_EQ(pacing.waitMilliseconds(kNow, kNow + 1.0), 50) << "before a later timer";
    EXPECT_EQ(pacing.waitMilliseconds(kNow, kNow + 0.02), 20) << "after an earlier one";
    EXPECT_EQ(pacing.waitMilliseconds(kNow + 0.0495, std::nullopt), 1) << "never waking before the step";

    pacing.drawn(kRevision, false, false, std::nullopt); // the spinner stopped
    EXPECT_FALSE(pacing.due(step + 10, kRevision, false));
    EXPECT_EQ(pacing.waitMilliseconds(step, std::nullopt), -1);
}

TEST(FramePacing, AMovingViewAnimationIsDrawnAboutSixtyTimesASecond) {
    FramePacing pacing;
    pacing.drawn(kRevision, false, true, kNow + 0.05);
    EXPECT_TRUE(pacing.due(kNow, kRevision, false));
    EXPECT_EQ(pacing.waitMilliseconds(kNow, std::nullopt), FramePacing::kAnimationFrameMs);
    EXPECT_EQ(pacing.waitMilliseconds(kNow, kNow + 0.005), 5);
}

} // namespace
