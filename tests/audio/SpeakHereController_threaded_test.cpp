// Microphone to player to speaker on real threads: the virtual sound device on a thread
// of its own, the input and output queues on theirs, and the main thread polling the
// flags as the main screen does.
//
// A real-time device plays silence where a starved queue had nothing ready, so the
// speaker is checked to hold the chorus buffer by buffer with at most silence between
// buffers; the take, which gets every buffer as it is queued, must hold it exactly.
#include "audio/SpeakHereController.h"
#include "tests/audio/PlayerTestSupport.h"
#include "tests/audio/fft/SpeechFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using plat::VirtualAudioBackend;
using playertest::Samples;
using playertest::waitFor;

namespace {

// `heard` holds `expected` in blocks of `block` samples, each one whole and in order, with
// nothing but silence before, between and after them.
::testing::AssertionResult heardInBlocks(const Samples& expected, const Samples& heard, size_t block) {
    size_t at = 0;
    for (size_t start = 0; start < expected.size(); start += block) {
        const size_t n = std::min(block, expected.size() - start);
        const auto first = expected.begin() + static_cast<long>(start);
        const auto found = std::search(heard.begin() + static_cast<long>(at), heard.end(), first,
                                       first + static_cast<long>(n));
        if (found == heard.end())
            return ::testing::AssertionFailure() << "block at " << start << " not heard";
        const auto place = static_cast<size_t>(found - heard.begin());
        if (std::any_of(heard.begin() + static_cast<long>(at), found, [](int16_t s) { return s != 0; }))
            return ::testing::AssertionFailure() << "sound before the block at " << start;
        at = place + n;
    }
    if (std::any_of(heard.begin() + static_cast<long>(at), heard.end(), [](int16_t s) { return s != 0; }))
        return ::testing::AssertionFailure() << "sound after the chorus";
    return ::testing::AssertionSuccess();
}

TEST(SpeakHereControllerThreadedTest, SpokenPhraseComesOutOfTheSpeakerAsTheChorus) {
    const std::string dir = testenv::makeScratchDir("threaded");
    const std::string phrase =
        speechfixtures::quoted(speechfixtures::makeSpeech(dir, "phrase", "can you hear me", 0.6, 1.5));
    VirtualAudioBackend::Config config;
    config.microphoneFile = dir + "/microphone.wav";
    // Said again and again: a starved microphone may lose one.
    speechfixtures::run("sox " + phrase + " " + phrase + " " + phrase + " " + phrase + " " +
                        speechfixtures::quoted(config.microphoneFile));
    config.clock = VirtualAudioBackend::Clock::RealThread;
    config.speed = 2.0;
    playertest::SpeakerRig rig(config);
    playertest::PlaybackNotices notices;

    SpeakHereController controller;
    AQRecorder& recorder = controller.recorder();
    AQPlayer& player = controller.player();
    controller.setVoicesCount(3);
    controller.record();
    ASSERT_TRUE(controller.snapshot().recorder.mIsRunning);
    // Polled through the snapshot while the input queue's thread writes the flags.
    ASSERT_TRUE(waitFor([&] { return controller.snapshot().recorder.mProcessingFlushed; }));

    controller.record(); // stop listening
    controller.setupPlayerWithRecordBuffer();
    Samples chorus(AQRecorder::kProcessingCapacity + 2000);
    chorus.resize(static_cast<size_t>(
        controller.speechProcessor().CopyBuffer(chorus.data(), static_cast<int>(chorus.size()))));
    ASSERT_GT(chorus.size(), 5000u);
    controller.play();
    ASSERT_TRUE(waitFor([&] {
        const SpeakHereController::Snapshot::Player playing = controller.snapshot().player;
        return !playing.mIsRunning && !playing.mStartRequested;
    }));
    EXPECT_FALSE(player.WasQueueStarted());
    EXPECT_EQ(recorder.mInputGate.buffersToSkip(), AQPlayer::kBuffersToSkipAfterStop);
    controller.record(); // listening again, past the dropped buffers
    EXPECT_TRUE(waitFor([&] { return !recorder.mInputGate.inputMuted(); }));
    controller.record();

    EXPECT_EQ(playertest::takeAudio(), chorus);
    EXPECT_TRUE(heardInBlocks(chorus, rig.speaker(), AQPlayer::kPacketsPerBuffer));

    // The player's notices come in order from the output thread; the controller's from the
    // main thread, in no particular order with them.
    std::vector<std::string> fromPlayer, fromController;
    std::vector<std::thread::id> playerThreads;
    for (const auto& notice : notices.all()) {
        if (notice.sender == &player) {
            fromPlayer.push_back(notice.name);
            playerThreads.push_back(notice.thread);
        } else {
            EXPECT_EQ(notice.sender, &controller);
            EXPECT_EQ(notice.thread, std::this_thread::get_id());
            fromController.push_back(notice.name);
        }
    }
    EXPECT_EQ(fromPlayer, (std::vector<std::string>{"playbackQueueStarted", "playbackQueueStopped"}));
    EXPECT_EQ(fromController, std::vector<std::string>{"playbackQueueResumed"});
    ASSERT_EQ(playerThreads.size(), 2u);
    EXPECT_NE(playerThreads[0], std::this_thread::get_id());
    EXPECT_EQ(playerThreads[1], playerThreads[0]);
}

// The output queue's report of its start writes the running state, then clears the pending
// start. A snapshot taken meanwhile on the main thread must see the player started either
// way: the playback poll that saw it idle would end the characters' repeat at its start.
TEST(SpeakHereControllerThreadedTest, SnapshotNeverSeesAStartingPlayerIdle) {
    playertest::SpeakerRig rig;
    SpeakHereController controller;
    AQPlayer& player = controller.player();
    std::atomic<int> round{0}, reported{0};
    std::atomic<bool> finished{false};
    std::thread report([&] {
        for (;;) {
            int now;
            while ((now = round.load()) == reported.load())
                if (finished) return;
            player.mIsRunning = 1; // as the running-state listener writes them
            player.mStartRequested = false;
            reported = now;
        }
    });
    int seenIdle = 0;
    for (int r = 1; r <= 20000 && seenIdle == 0; ++r) {
        player.mIsRunning = 0;
        player.mStartRequested = true; // as StartQueue leaves it
        round = r;
        for (;;) {
            const SpeakHereController::Snapshot::Player seen = controller.snapshot().player;
            if (!seen.mIsRunning && !seen.mStartRequested) ++seenIdle;
            if (seen.mIsRunning || seenIdle > 0) break;
        }
        while (reported.load() != r) {
        }
    }
    finished = true;
    report.join();
    EXPECT_EQ(seenIdle, 0);
    player.mIsRunning = 0;
}

} // namespace
