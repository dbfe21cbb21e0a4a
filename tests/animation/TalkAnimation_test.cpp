#include "animation/BacteriaListenAnimation.h"
#include "animation/BacteriaTalkAnimation.h"
#include "animation/TalkAnimation.h"
#include "tests/animation/AnimationFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using animtest::FakeBacterium;
using animtest::frameIndexOf;
using animtest::RecordingTake;
using animtest::ScratchBundle;

constexpr int kStep = 1024; // one loudness step

TEST(TalkAnimationLevels, EachLevelPicksItsMouthFrame) {
    struct Row {
        int32_t level;
        std::optional<uint32_t> draw; // the random value a quiet level draws
        int32_t frame;
    };
    const std::vector<Row> rows = {
        {-1, 0u, 1},     {0, 5u, 2},         {3 * kStep, 2u, 3},   {3999, 0xFFFFFFFFu, 4}, {4000, {}, 3},
        {4095, {}, 3},   {4 * kStep, {}, 4}, {9 * kStep, {}, 9},   {10023, {}, 9},         {10024, {}, 10},
        {14423, {}, 10}, {14424, {}, 11},    {27 * kStep, {}, 14}, {31 * kStep, {}, 14},   {32023, {}, 14},
        {32024, {}, 15}, {40000, {}, 15},
    };
    for (const Row& row : rows) {
        testenv::ScriptedRandom random(row.draw ? std::vector<uint32_t>{*row.draw} : std::vector<uint32_t>{});
        EXPECT_EQ(TalkAnimation::mouthFrameForLevel(row.level), row.frame) << row.level;
    }

    // Every loudness step the processor makes, against the table of steps and frames.
    for (int step = 4; step <= 31; ++step) {
        const int expected = step <= 9    ? step
                             : step <= 14 ? 10
                             : step <= 18 ? 11
                             : step <= 22 ? 12
                             : step <= 26 ? 13
                                          : 14;
        EXPECT_EQ(TalkAnimation::mouthFrameForLevel(step * kStep), expected) << "step " << step;
    }
}

TEST(TalkAnimationLevels, AHandOverCopiesTheLevelsAndRepeatsTheEnd) {
    const int values[] = {10, 20, 30};
    struct Row {
        int count;
        int repeat;
        std::vector<int32_t> expected;
    };
    const std::vector<Row> rows = {
        {3, 0, {10, 20, 30}},
        {0, 0, {10}},
        {-3, 0, {10}},
        {3, 2, {10, 20, 30, 20, 30}},
        {3, 5, {10, 20, 30, 10, 20, 30}},
        {2, -1, {10, 20}},
    };
    for (const Row& row : rows) {
        auto talk = TalkAnimation::create();
        talk->setAudioChunks(values, row.count, row.repeat);
        ASSERT_TRUE(talk->audioChunks());
        EXPECT_EQ(*talk->audioChunks(), row.expected) << row.count << " + " << row.repeat;
    }
}

class TalkAnimationPlay : public ::testing::Test {
  protected:
    ScratchBundle bundle;
    testenv::VirtualMainLoop main;
    RecordingTake take;
    std::shared_ptr<plat::ImageView> view = std::make_shared<plat::ImageView>(plat::Rect(5, 6, 137, 200));

    std::vector<int> reportedFrames() const {
        std::vector<int> frames;
        for (const auto& report : take.reports)
            frames.push_back(frameIndexOf(*report.path));
        return frames;
    }
};

TEST_F(TalkAnimationPlay, TheMouthFollowsTheLevelsThenStaysClosed) {
    bundle.addFrames("talk", 16);
    testenv::ScriptedRandom random({2, 7});
    auto talk = TalkAnimation::createWithImagesType(true);
    talk->setLayerIndex(1);
    const int levels[] = {-1, 0, 5 * kStep, 12 * kStep, 31 * kStep};
    talk->setAudioChunks(levels, 5, 0);

    talk->play(view);
    main.runFor(0.72);
    EXPECT_EQ(reportedFrames(), (std::vector<int>{3, 4, 5, 10, 14, 0, 0, 0}));
    EXPECT_TRUE(talk->isTalkAnimationOutOfSoundBins());
    EXPECT_TRUE(talk->isPlaying()); // loops until paused

    // A new hand-over keeps the level index; a new play starts from the first level.
    const int louder[] = {6 * kStep, 7 * kStep};
    talk->setAudioChunks(louder, 2, 0);
    EXPECT_EQ(talk->totalFramesPlayed(), 5);
    take.reports.clear();
    talk->play(view);
    main.runFor(0.1);
    EXPECT_EQ(reportedFrames(), (std::vector<int>{6, 7}));
}

TEST_F(TalkAnimationPlay, AFolderShortOfFramesEndsThePassInsteadOfReadingPastIt) {
    bundle.addFrames("talk", 10);
    auto talk = TalkAnimation::createWithImagesType(true);
    talk->setLayerIndex(1);
    const int levels[] = {9 * kStep, 31 * kStep, 4 * kStep};
    talk->setAudioChunks(levels, 3, 0);

    talk->play(view);
    main.runFor(0.25);
    // The loud level has no frame: nothing is shown or reported for it, and the mouth goes on.
    EXPECT_EQ(reportedFrames(), (std::vector<int>{9, 4}));
    EXPECT_EQ(talk->totalFramesPlayed(), 3);
}

class GroupAnimations : public ::testing::Test {
  protected:
    GroupAnimations() {
        bundle.addFrames("talk", 16);
        bundle.addFrames("listen", 1);
    }
    ~GroupAnimations() override {
        // Nothing left running past the test's loop.
        talkGroup->setAnimationPaused(true);
        listenGroup->setAnimationPaused(true);
        main.runFor(0.2);
    }
    void addCharacter() {
        arrBacteria.push_back(std::make_shared<FakeBacterium>(int32_t(arrBacteria.size()) + 1));
    }

    ScratchBundle bundle;
    testenv::VirtualMainLoop main;
    std::vector<std::shared_ptr<FakeBacterium>> arrBacteria;
    std::shared_ptr<BacteriaTalkAnimation> talkGroup =
        BacteriaTalkAnimation::createWithBacteriaArray(BacteriaArray(&arrBacteria));
    std::shared_ptr<BacteriaListenAnimation> listenGroup =
        BacteriaListenAnimation::createWithBacteriaArray(BacteriaArray(&arrBacteria));
};

TEST_F(GroupAnimations, TalkPlayGivesEveryCharacterTheLevelsAndStartsThoseThatMayTalk) {
    for (int i = 0; i < 3; ++i)
        addCharacter();
    arrBacteria[1]->refuses = true;
    const int levels[] = {5 * kStep, 6 * kStep, 7 * kStep};
    TalkLevelReceiver& receiver = *talkGroup;
    receiver.setAudioChunks(levels, 3, 0);

    talkGroup->play(nullptr);
    for (const auto& character : arrBacteria)
        EXPECT_EQ(character->talk->audioChunks(), talkGroup->audioChunks());
    EXPECT_TRUE(arrBacteria[0]->talk->isPlaying());
    EXPECT_FALSE(arrBacteria[1]->talk->isPlaying());
    EXPECT_TRUE(arrBacteria[2]->talk->isPlaying());
    main.runFor(0.15);
    EXPECT_EQ(arrBacteria[0]->talk->totalFramesPlayed(), 2);
    EXPECT_EQ(arrBacteria[2]->talk->totalFramesPlayed(), 2);
}

TEST_F(GroupAnimations, LevelsHandedOverDuringATalkReachTheCharactersAtTheNextReset) {
    addCharacter();
    const int first[] = {5 * kStep, 6 * kStep};
    talkGroup->setAudioChunks(first, 2, 0);
    talkGroup->play(nullptr);
    main.runFor(0.05);
    const TalkAnimation::LevelsRef playing = arrBacteria[0]->talk->audioChunks();

    const int second[] = {9 * kStep};
    talkGroup->setAudioChunks(second, 1, 0);
    EXPECT_EQ(arrBacteria[0]->talk->audioChunks(), playing);
    EXPECT_EQ(arrBacteria[0]->talk->totalFramesPlayed(), 1);

    talkGroup->resetAnimation();
    EXPECT_EQ(*arrBacteria[0]->talk->audioChunks(), (TalkAnimation::Levels{9 * kStep}));
    EXPECT_EQ(arrBacteria[0]->talk->totalFramesPlayed(), 0);
}

TEST_F(GroupAnimations, PausingReachesEveryCharacterButNeverTheGroupItself) {
    EXPECT_FALSE(talkGroup->animationPaused());
    EXPECT_FALSE(listenGroup->animationPaused());
    addCharacter();
    talkGroup->play(nullptr);
    addCharacter(); // a newcomer is seen by the next call
    talkGroup->setAnimationPaused(true);
    for (const auto& character : arrBacteria)
        EXPECT_TRUE(character->talk->animationPaused());
    EXPECT_FALSE(talkGroup->animationPaused());

    listenGroup->play(nullptr);
    for (const auto& character : arrBacteria)
        EXPECT_TRUE(character->listen->isPlaying());
    arrBacteria.erase(arrBacteria.begin());
    listenGroup->setAnimationPaused(true);
    EXPECT_TRUE(arrBacteria[0]->listen->animationPaused());
    EXPECT_FALSE(listenGroup->animationPaused());
    main.runFor(0.15);
    EXPECT_FALSE(arrBacteria[0]->listen->isPlaying());
}

} // namespace
