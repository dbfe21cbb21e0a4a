// A character's sounds go through the mixing player on the virtual sound device.
#include "tests/animation/CharacterFixture.h"

#include "audio/AQPlayerFile.h"
#include "tests/audio/PlayerTestSupport.h"

namespace {

class SoundTest : public chartest::CharacterTest {
  protected:
    SoundTest() {
        // A steady level for each sound a crazy animation (0.5 s) or a pop (2 s) draws.
        for (const char* name : {"crazy_1", "crazy_1_alt", "crazy_1_alt2"})
            audiotest::makeWav(bundle.bundle() + "/SoundsBacteria", name, std::vector<int16_t>(5512, 3000));
        for (const char* name : {"explode", "explode2"})
            audiotest::makeWav(bundle.bundle() + "/SoundsBacteria", name, std::vector<int16_t>(22050, 3000));
        player.SetDataFormat(audiotest::kDeviceFormat); // as the audio controller does at start-up
    }
    static bool endsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
    AQPlayer player;
};

TEST_F(SoundTest, TheOldSoundLeavesThePlayerBeforeTheNextJoinsIt) {
    playertest::PlaybackNotices notices;
    auto c = makeActiveCharacter(10, 10, &player);
    random.append({0});
    c->playAnimation(c->crazyAnimations()[0]);
    const std::shared_ptr<AQPlayerFile> first = c->audioFile();
    ASSERT_TRUE(first);
    EXPECT_TRUE(endsWith(first->filePath(), "/SoundsBacteria/crazy_1.wav"));
    EXPECT_EQ(player.MixedFileCount(), 1u);
    loop.runFor(0.2);
    EXPECT_TRUE(player.mIsRunning);

    random.append({2});
    c->playAnimation(c->crazyAnimations()[1]); // a crazy animation replaces a crazy one
    const std::shared_ptr<AQPlayerFile> second = c->audioFile();
    ASSERT_TRUE(second);
    EXPECT_TRUE(endsWith(second->filePath(), "/SoundsBacteria/crazy_1_alt2.wav"));
    EXPECT_EQ(player.MixedFileCount(), 1u); // only the new one
    EXPECT_EQ(first.use_count(), 1);        // nothing but this test holds the old one
    EXPECT_FALSE(second->isDone());
    // Taking out the only sound stopped the queue; the new one started it again.
    loop.runFor(0.1);
    EXPECT_EQ(notices.names(), (std::vector<std::string>{"playbackQueueStarted", "playbackQueueStopped",
                                                         "playbackQueueStarted"}));

    // Stopping the sound takes it out of the player, which then stops.
    c->animationStopSound();
    EXPECT_EQ(c->audioFile(), nullptr);
    EXPECT_EQ(player.MixedFileCount(), 0u);
    c->setAnimationsPaused(true);
    loop.runFor(0.2);
    EXPECT_FALSE(player.mIsRunning);
}

TEST_F(SoundTest, WithoutAPlayerTheAnimationsAreSilent) {
    auto c = makeActiveCharacter(10, 10);
    random.append({0});
    c->playAnimation(c->crazyAnimations()[0]);
    EXPECT_TRUE(c->isAnimationInProgress());
    EXPECT_EQ(c->audioFile(), nullptr);
    EXPECT_EQ(player.MixedFileCount(), 0u);
    c->setAnimationsPaused(true);
}

TEST_F(SoundTest, ARemovedCharacterLeavesItsSoundToThePlayerUntilItHasPlayed) {
    std::weak_ptr<AQPlayerFile> sound;
    std::weak_ptr<BacteriaAnimView> weakCharacter;
    {
        auto c = makeActiveCharacter(10, 10, &player);
        weakCharacter = c;
        random.append({1});
        c->playAnimation(c->animPop());
        sound = c->audioFile();
        ASSERT_FALSE(sound.expired());
        loop.runFor(0.45); // 4 frames; the pop's end removes the character
        ASSERT_EQ(delegate.removed.size(), 1u);
        delegate.population.clear();
        c->removeFromSuperview();
    }
    EXPECT_TRUE(weakCharacter.expired());
    // The explosion plays on without its character.
    EXPECT_EQ(player.MixedFileCount(), 1u);
    if (std::shared_ptr<AQPlayerFile> playing = sound.lock()) {
        EXPECT_FALSE(playing->isDone());
    } else {
        ADD_FAILURE() << "the sound went with its character";
    }
    loop.runFor(2.0);
    EXPECT_EQ(player.MixedFileCount(), 0u);
    EXPECT_TRUE(sound.expired());
    EXPECT_FALSE(player.mIsRunning);
}

} // namespace
