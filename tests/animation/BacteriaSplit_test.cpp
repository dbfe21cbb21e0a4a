// The split after a meal, and the needle.
#include "tests/animation/CharacterFixture.h"

#include <filesystem>

namespace {

class SplitTest : public chartest::CharacterTest {
  protected:
    // The frame indexes reported on `layer` since report `from`.
    std::vector<int> framesReported(int32_t layer, size_t from = 0) const {
        std::vector<int> frames;
        for (size_t i = from; i < take.reports.size(); ++i) {
            const auto& report = take.reports[i];
            if (report.layer != layer || !report.path) continue;
            if (std::filesystem::path(*report.path).parent_path().filename() != "multiply") continue;
            frames.push_back(animtest::frameIndexOf(*report.path));
        }
        return frames;
    }
};

TEST_F(SplitTest, ANewbornPlaysFromFrameSevenWithoutSplittingAndIsThenArmed) {
    auto c = makeCharacter(10, 10);
    EXPECT_TRUE(c->animationsPaused());
    EXPECT_EQ(c->image(), nullptr); // nothing shown before it enters the screen
    c->playNewbornMultiplyAnimation();
    EXPECT_FALSE(c->animationsPaused());
    EXPECT_FALSE(c->isMultiplyInProgress()); // from index 8 on it no longer counts as splitting
    random.append({4});                      // the finish restarts the idle countdown
    loop.runFor(1.0);
    // 12 frames and the last one twice more: indexes 7 to 13; then the resting pose, which
    // is the split's first frame.
    EXPECT_EQ(framesReported(c->layerIndex()), (std::vector<int>{7, 8, 9, 10, 11, 11, 11, 0}));
    EXPECT_TRUE(delegate.added.empty());
    EXPECT_TRUE(c->animMultiply()->reproduce());
    EXPECT_EQ(c->image(), SoundAnimation::animationStartImage());
    EXPECT_EQ(BacteriaAnimView::idleAnimationTimeout(), 14);
}

TEST_F(SplitTest, AnArmedCharacterSplitsExactlyOnceAtFrameSevenAfterEachMeal) {
    auto c = makeCharacter(10, 10);
    random.append({0});
    c->playNewbornMultiplyAnimation();
    loop.runFor(1.0);

    for (int meal = 0; meal < 2; ++meal) {
        SCOPED_TRACE(meal);
        delegate.added.clear();
        const size_t reportsBefore = take.reports.size();
        random.append({2, 0}); // which donut, its sound
        const auto eat = c->getRandomEatAnimation();
        EXPECT_EQ(eat, c->eatAnimations()[2]);
        c->playAnimation(eat);
        EXPECT_TRUE(c->isMultiplyInProgress());
        const double start = loop.now();
        random.append({0, 0}); // the split's sound, the idle countdown when the meal ends
        loop.runFor(0.55);     // 5 frames, the finishing tick
        EXPECT_EQ(c->currentAnimation(), c->animMultiply());
        EXPECT_TRUE(c->isMultiplyInProgress());
        std::optional<double> splitAt;
        for (int tick = 0; tick < 20 && !splitAt; ++tick) {
            loop.runFor(0.1);
            if (!delegate.added.empty()) splitAt = loop.now() - start;
        }
        ASSERT_TRUE(splitAt);
        EXPECT_NEAR(*splitAt, 0.5 + 0.7, 0.06); // the split's frame index 7
        EXPECT_EQ(delegate.added, std::vector<BacteriaAnimView*>{c.get()});
        EXPECT_FALSE(c->isMultiplyInProgress()); // past index 8
        random.append({0});                      // the split's end restarts the countdown
        loop.runFor(1.0);
        EXPECT_EQ(delegate.added.size(), 1u);
        EXPECT_FALSE(c->isAnimationInProgress());
        // The split's first frame, the resting pose the meal's end shows over it, the rest of
        // the split, and the resting pose again.
        EXPECT_EQ(framesReported(c->layerIndex(), reportsBefore),
                  (std::vector<int>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 0}));
    }
}

TEST_F(SplitTest, ASplitNeverArmedOnlyArmsOnItsFirstPlay) {
    auto c = makeActiveCharacter(10, 10);
    random.append({0, 0});
    c->playAnimation(c->animMultiply());
    loop.runFor(1.6);
    EXPECT_TRUE(delegate.added.empty());
    EXPECT_TRUE(c->animMultiply()->reproduce());
}

class NeedleTest : public chartest::CharacterTest {};

TEST_F(NeedleTest, PlaysOnceOverTheWholeScreenAndTouchesPassThrough) {
    auto c = makeActiveCharacter(10, 10);
    auto needle = NeedleView::animViewWithSoundPlayer(nullptr);
    needle->setLayerIndex(1000);
    window->addSubview(needle);
    EXPECT_EQ(needle->frame(), plat::Rect(0, 0, 320, 480));
    EXPECT_FALSE(needle->isUserInteractionEnabled());
    ASSERT_NE(needle->image(), nullptr); // resting on its first frame
    EXPECT_NE(needle->animationStartImagePath().find("needle"), std::string::npos);
    EXPECT_NE(needle->animationStartImagePath(), SoundAnimation::animationStartImagePath());

    needle->startPlayingNeedleAnimation();
    const double started = needle->animNeedle()->animationStartTime();
    loop.runFor(0.25);
    needle->startPlayingNeedleAnimation(); // no restart while it plays
    EXPECT_DOUBLE_EQ(needle->animNeedle()->animationStartTime(), started);

    // A tap goes through the needle to the character below.
    random.append({0}); // the pop's sound
    const plat::Point centre = c->centerCoords(c->frame().origin);
    touch(1, plat::TouchPhase::Began, centre);
    touch(1, plat::TouchPhase::Ended, centre);
    EXPECT_TRUE(c->wasPoped());

    EXPECT_FALSE(needle->animationFinished());
    random.append({5}); // its end restarts the idle countdown
    loop.runFor(0.5);   // 6 frames and the finishing tick
    EXPECT_TRUE(needle->animationFinished());
    EXPECT_EQ(BacteriaAnimView::idleAnimationTimeout(), 15);
    EXPECT_EQ(needle->image(), needle->animationStartImage());
    std::vector<int> needleFrames;
    for (const auto& report : take.reports)
        if (report.layer == 1000 && report.path && report.path->find("/needle/") != std::string::npos)
            needleFrames.push_back(animtest::frameIndexOf(*report.path));
    EXPECT_EQ(needleFrames, (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));

    needle->startPlayingNeedleAnimation(); // played once: it stays finished
    EXPECT_TRUE(needle->animationFinished());
    needle->removeNeedle();
    EXPECT_FALSE(take.reports.back().path);
    EXPECT_EQ(take.reports.back().layer, 1000);
    loop.runFor(0.5); // the pop plays out
}

} // namespace
