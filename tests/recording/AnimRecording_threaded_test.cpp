// The output queue's thread appends and resynchronises while the main thread starts and
// stops takes: once a take has ended, its audio stays exactly as the stop left it.
#include "recording/AnimRecording.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// Waits until the appender has gone round at least `rounds` more times.
void letAppenderRun(const std::atomic<uint64_t>& counter, uint64_t rounds) {
    // Counts from the value read now, so the wait covers only rounds that finish after this call.
    const uint64_t target = counter.load() + rounds;
    while (counter.load() < target)
        std::this_thread::yield();
}

uint64_t checksum(const AnimRecording& take, int32_t length) {
    // A base-31 rolling sum over the samples read as uint16_t, so a change to any of the first
    // length samples almost surely changes the result.
    return std::accumulate(take.audioBuffer(), take.audioBuffer() + length, uint64_t{0},
                           [](uint64_t sum, int16_t s) { return sum * 31 + static_cast<uint16_t>(s); });
}

TEST(AnimRecordingThreads, EndedTakeKeepsItsAudioWhileTheQueueAppends) {
    AnimRecording take;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> rounds{0};
    std::thread appender([&] {
        std::vector<int16_t> buffer(1103);
        for (uint64_t round = 0; !done.load(); ++round) {
            // Each round writes a different non-zero value, so an append landing in an ended take
            // would change the checksum.
            std::fill(buffer.begin(), buffer.end(), static_cast<int16_t>(round % 1000 + 1));
            // Every 16th round resyncs the way a starting queue does, racing the main thread's
            // starts and stops.
            if (round % 16 == 0) take.clearAudioBufferFromRecordingTime(false); // a queue starts
            const int32_t stored = take.addAudio(buffer.data(), static_cast<int32_t>(buffer.size()));
            EXPECT_GE(stored, 0);
            EXPECT_LE(take.currentAudioFrame(), AnimRecording::kNumberOfFramesMax);
            rounds.fetch_add(1);
        }
    });

    for (int cycle = 0; cycle < 150; ++cycle) {
        take.startRecording();
        take.addImage("background.jpg");
        take.markListeningStart();
        take.addImageAtLayer("listen.png", 1, {10, 20}, 1.0f);
        letAppenderRun(rounds, 4);
        take.markListeningStop();
        take.addImageAtLayer(std::nullopt, 1, {10, 20}, 1.0f);
        take.markRecordingStop();
        take.stopRecording("");

        const int32_t length = take.currentAudioFrame();
        const uint64_t sum = checksum(take, length);
        // Four more appender rounds, each possibly with a resync, must leave both the length and
        // the samples unchanged, and a read at the length must return nothing.
        letAppenderRun(rounds, 4);
        ASSERT_EQ(take.currentAudioFrame(), length) << "cycle " << cycle;
        ASSERT_EQ(checksum(take, length), sum) << "cycle " << cycle;
        std::vector<int16_t> replay(2048);
        EXPECT_EQ(take.readAudioFromBuffer(replay.data(), static_cast<uint32_t>(length), 2048), 0u);

        // Reopens appends, so the next cycle starts from a reinitialised take.
        take.reInitForNewRecording();
        letAppenderRun(rounds, 2);
    }
    done = true;
    appender.join();
}

} // namespace
