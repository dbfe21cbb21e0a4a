// A take ends while the player plays on real threads, and the export reads it from a
// thread of its own while the take's replay plays: the output queue's thread appends up
// to the end and reads the replay, the main thread ends the take and builds its frame
// list, the export thread copies the frame list and the sound.
//
// Run under ThreadSanitizer, this also checks the lock order. The take is handed its
// buffers through a lock that the export thread also holds while it asks the player how
// many sounds it mixes: a player that handed a buffer to the take while holding its
// mixer's lock would take the two locks in the opposite order, a deadlock waiting to
// happen.
#include "audio/AQPlayer.h"
#include "audio/AQPlayerFile.h"
#include "audio/AQRecorder.h"
#include "recording/AnimRecording.h"
#include "tests/audio/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using playertest::Samples;
using playertest::waitFor;

namespace {

const plat::CAStreamBasicDescription kFormat = AQRecorder::GetRecordingAudioFormat();

// What the export reads of an ended take: each frame's base image and the sound.
struct Exported {
    std::vector<std::string> bases;
    Samples sound;
    friend bool operator==(const Exported&, const Exported&) = default;
};

// The shared take behind a lock of its own, which others may hold while they use the player.
class GuardedTake final : public PlayedAudioRecorder {
  public:
    explicit GuardedTake(AnimRecording& take) : mTake(take) {}
    void clearAudioBufferFromRecordingTime(bool force) override {
        std::lock_guard lock(mLock);
        mTake.clearAudioBufferFromRecordingTime(force);
    }
    int32_t addAudio(const int16_t* samples, int32_t numOfFrames) override {
        std::lock_guard lock(mLock);
        return mTake.addAudio(samples, numOfFrames);
    }
    uint32_t readAudioFromBuffer(int16_t* destination, uint32_t startIndex,
                                 uint32_t numOfFrames) const override {
        std::lock_guard lock(mLock);
        return mTake.readAudioFromBuffer(destination, startIndex, numOfFrames);
    }
    size_t mixedSoundsWhileHeld(const AQPlayer& player) const {
        std::lock_guard lock(mLock);
        return player.MixedFileCount();
    }

  private:
    AnimRecording& mTake;
    mutable std::mutex mLock;
};

Exported exportTake(const AnimRecording& take) {
    Exported out;
    for (const AnimLayeredImage& frame : take.imagePaths())
        out.bases.push_back(frame.baseImagePath());
    out.sound.assign(take.audioBuffer(), take.audioBuffer() + take.currentAudioFrame());
    return out;
}

TEST(TakeEndThreads, ATakeEndsWhileThePlayerPlaysAndTheExportReadsItDuringTheReplay) {
    plat::VirtualAudioBackend::Config config;
    config.clock = plat::VirtualAudioBackend::Clock::RealThread;
    config.speed = 4.0;
    playertest::SpeakerRig rig(config);
    AnimRecording& take = AnimRecording::sharedRecording();
    GuardedTake guarded(take);
    PlayedAudioRecorder::install(&guarded);
    const Samples sound = playertest::noise(11025 * 6);
    const Samples effect = playertest::constant(3000, 11025 * 3);

    AQPlayer player;
    player.SetDataFormat(kFormat);
    take.startRecording();
    take.addImage("background.png");
    player.CreateQueueForFile(rig.wav("sound", sound));
    ASSERT_EQ(player.StartQueue(false), 0);
    // More than the take's one second has been appended; the clock reads one second.
    ASSERT_TRUE(waitFor([&] { return take.currentAudioFrame() > 11025 + 2048; }));
    rig.device.loop.runFor(1.0);
    take.markRecordingStop();
    take.stopRecording("resting.png");
    ASSERT_TRUE(player.WasQueueStarted()) << "the take ended while the player played";

    const Exported ended = exportTake(take);
    ASSERT_EQ(ended.bases, std::vector<std::string>(20, "background.png"));
    ASSERT_EQ(ended.sound.size(), 22050u);
    EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + 11025, ended.sound.begin()));
    EXPECT_TRUE(
        std::all_of(ended.sound.begin() + 11025, ended.sound.end(), [](int16_t s) { return s == 0; }));

    // The export reads the ended take while the player still plays and then replays it
    // with a sound mixed in; neither adds to the take.
    std::vector<Exported> reads;
    std::atomic<bool> replayDone{false};
    std::thread exporter([&] {
        while (!replayDone.load()) {
            reads.push_back(exportTake(take));
            EXPECT_LE(guarded.mixedSoundsWhileHeld(player), 1u);
        }
        reads.push_back(exportTake(take));
    });
    ASSERT_TRUE(waitFor([&] { return take.currentAudioFrame() == 22050 && player.mIsDone.load(); }));
    player.CreateQueueForAnimRecordingBuffer(&guarded, kFormat);
    ASSERT_EQ(player.StartQueue(false), 0);
    ASSERT_TRUE(waitFor([&] { return player.mIsRunning != 0; }));
    player.AddFile(AQPlayerFile::initWithPath(rig.wav("effect", effect))); // replaces the replay
    ASSERT_TRUE(waitFor([&] { return !player.WasQueueStarted(); }));
    replayDone = true;
    exporter.join();

    ASSERT_FALSE(reads.empty());
    for (const Exported& read : reads)
        ASSERT_EQ(read, ended);
}

} // namespace
