#include "audio/fft/InputGate.h"
#include "audio/fft/SoundProcessing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// The player mutes at its start and sets the skip count at its stop, from its own
// threads, while the input thread updates the gate for every buffer. Whatever the
// interleaving, the player's mute must hold (the input thread may not put back a state
// it read before the mute), and the buffer that ends the skip must open the gate.
TEST(InputGateThreads, NoUpdateIsLost) {
    InputGate gate;
    std::atomic<bool> stop{false};
    std::atomic<long> processed{0};

    std::thread input([&] {
        while (!stop) {
            if (gate.admitBuffer()) ++processed;
        }
    });

    int lostMutes = 0;
    for (int cycle = 0; cycle < 200000; ++cycle) {
        gate.skipAfterPlayback(3);
        if (cycle % 100 == 0) {
            // Now and then the microphone comes back fully before the next start.
            while (gate.buffersToSkip() > 0)
                std::this_thread::yield();
            EXPECT_FALSE(gate.inputMuted());
        }
        // The player starts again, often while the input thread is still skipping.
        gate.muteForPlayback();
        if (!gate.inputMuted() || gate.buffersToSkip() != 0) ++lostMutes;
    }
    stop = true;
    input.join();
    EXPECT_EQ(lostMutes, 0);
    EXPECT_GT(processed.load(), 0);
}

class LevelCopy : public TalkLevelReceiver {
  public:
    void setAudioChunks(const int* levels, int count, int) override {
        copy.assign(levels, levels + std::max(count, 0));
        ++handOvers;
    }
    std::vector<int> copy;
    int handOvers = 0;
};

// The microphone's thread runs utterances through the processor under the receiver's
// lock while the main thread polls the flags, asks for clears and reads the levels
// under the same lock.
TEST(SoundProcessingThreads, MainThreadPollsWhileTheMicrophoneRuns) {
    SoundProcessing processing(165375, 2048);
    LevelCopy receiver;
    processing.mAnimationTarget = &receiver;

    std::vector<int16_t> voiced(1103), quiet(1103, 0);
    for (size_t i = 0; i < voiced.size(); ++i)
        voiced[i] =
            static_cast<int16_t>(20000 * std::sin(2.0 * M_PI * 300.0 * static_cast<double>(i) / 11025.0));

    std::atomic<bool> stop{false};
    std::atomic<bool> flushed{false};
    std::thread microphone([&] {
        for (int buffer = 0; !stop; ++buffer) {
            const bool speaking = buffer % 12 >= 2 && buffer % 12 < 6;
            auto lock = processing.LockAnimationTarget();
            if (processing.mProcessingDone) {
                if (!flushed.exchange(true)) processing.FlushProcessingBuffer();
            } else {
                processing.Add16BitData(speaking ? voiced.data() : quiet.data(), 1103);
            }
        }
    });

    int utterances = 0;
    while (utterances < 30) {
        if (flushed) {
            std::lock_guard<std::recursive_mutex> lock(receiver.talkLevelsMutex());
            EXPECT_GT(receiver.handOvers, 0);
            for (int level : receiver.copy)
                EXPECT_GE(level, 0);
            ++utterances;
            processing.mClearRequested = true;
            processing.mProcessingDone = false;
            flushed = false;
        }
        (void)processing.mSpeechStarted.load();
        std::this_thread::yield();
    }
    stop = true;
    microphone.join();
}

} // namespace
