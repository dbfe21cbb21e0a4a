#include "animation/BacteriaTalkAnimation.h"
#include "animation/SoundAnimation.h"
#include "tests/animation/AnimationFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Every list the microphone thread hands over is recognisable: all its levels are equal,
// and its length follows from that level. A list seen half replaced breaks the rule.
std::vector<int> levelsNumber(int n) {
    const int step = n % 32;
    return std::vector<int>(size_t(1 + step % 7), step * 1024);
}

bool isWholeList(const TalkAnimation::LevelsRef& levels) {
    if (!levels) return true; // nothing handed over yet
    if (levels->empty()) return false;
    const int32_t first = levels->front();
    if (levels->size() != size_t(1 + (first / 1024) % 7)) return false;
    for (int32_t level : *levels)
        if (level != first) return false;
    return true;
}

TEST(BacteriaTalkThreaded, LevelsArriveWhileTheMainThreadChangesAndAnimatesThePopulation) {
    animtest::ScratchBundle bundle;
    bundle.addFrames("talk", 16);
    bundle.addFrames("listen", 1);
    testenv::VirtualMainLoop main;
    std::vector<std::shared_ptr<animtest::FakeBacterium>> arrBacteria;
    auto group = BacteriaTalkAnimation::createWithBacteriaArray(BacteriaArray(&arrBacteria));

    std::atomic<bool> stop{false};
    std::atomic<int> handOvers{0};
    std::thread microphone([&] {
        for (int n = 0; !stop.load(); ++n) {
            const std::vector<int> levels = levelsNumber(n);
            // As the input queue does: the whole buffer is processed under the group's lock.
            std::lock_guard lock(group->talkLevelsMutex());
            group->setAudioChunks(levels.data(), int(levels.size()), 0);
            handOvers.fetch_add(1);
        }
    });

    int32_t nextLayer = 1;
    for (int round = 0; round < 150; ++round) {
        if (round % 3 == 0) arrBacteria.push_back(std::make_shared<animtest::FakeBacterium>(nextLayer++));
        if (round % 5 == 4) arrBacteria.erase(arrBacteria.begin());
        group->play(nullptr);
        main.runFor(0.3);
        for (const auto& character : arrBacteria) {
            ASSERT_TRUE(isWholeList(character->talk->audioChunks()));
            EXPECT_TRUE(character->talk->isPlaying());
        }
        group->setAnimationPaused(true);
        group->resetAnimation();
        main.runFor(0.15); // the next tick lets go of the timer
        for (const auto& character : arrBacteria) {
            ASSERT_TRUE(isWholeList(character->talk->audioChunks()));
            EXPECT_FALSE(character->talk->isPlaying());
        }
    }
    // Let the microphone hand over at least once more after the last round started.
    const int seen = handOvers.load();
    while (handOvers.load() == seen)
        std::this_thread::yield();
    stop = true;
    microphone.join();
    EXPECT_TRUE(isWholeList(group->audioChunks()));
    EXPECT_GT(handOvers.load(), 0);
}

// The audio output reports its start from its own thread; the held frames then follow
// that start time.
TEST(SoundSyncThreaded, TheAudioThreadReleasesHeldFramesWithItsStartTime) {
    animtest::ScratchBundle bundle;
    bundle.addFrames("Tovik_Recording", 4);
    testenv::VirtualMainLoop main;
    animtest::RecordingTake take;
    auto replay = BacteriaAnimation::animationWithFolder("Tovik_Recording", std::nullopt);
    replay->play(std::make_shared<plat::ImageView>());
    replay->setWaitingForSoundSync(true);

    std::thread output([&] { replay->doSoundSyncWithTimeInterval(0.72); });
    while (replay->waitingForSoundSync())
        main.runFor(0.1);
    output.join();
    main.runFor(1.0);

    ASSERT_EQ(take.reports.size(), 4u);
    for (size_t frame = 1; frame < 4; ++frame)
        EXPECT_NEAR(take.reports[frame].dueTime, 0.72 + 0.1 * double(frame), 1e-9);
}

} // namespace
