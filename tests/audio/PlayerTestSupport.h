#pragma once
// Support for the player's and the controller's tests: a fresh audio session and take per
// test, the documents folder in the test's scratch space, a chorus made by the real
// speech processor, the playback notifications as they arrive, and the speaker's sound
// cut into runs.
#include "audio/AQPlayer.h"
#include "audio/PlayedAudioRecorder.h"
#include "audio/fft/SoundProcessing.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "recording/AnimRecording.h"
#include "tests/platform/audio/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace playertest {

using Samples = std::vector<int16_t>;

// Hands what the player plays to the shared take, as the program's installed take does;
// a test may replace the shared take midway.
class SharedTakeRecorder final : public PlayedAudioRecorder {
  public:
    void clearAudioBufferFromRecordingTime(bool force) override {
        AnimRecording::sharedRecording().clearAudioBufferFromRecordingTime(force);
    }
    int32_t addAudio(const int16_t* samples, int32_t numOfFrames) override {
        return AnimRecording::sharedRecording().addAudio(samples, numOfFrames);
    }
    uint32_t readAudioFromBuffer(int16_t* destination, uint32_t startIndex,
                                 uint32_t numOfFrames) const override {
        return AnimRecording::sharedRecording().readAudioFromBuffer(destination, startIndex, numOfFrames);
    }
};

// Installs a SharedTakeRecorder for as long as it lives.
struct SharedTakeKeepsPlayedAudio {
    SharedTakeRecorder take;
    SharedTakeKeepsPlayedAudio() { PlayedAudioRecorder::install(&take); }
    ~SharedTakeKeepsPlayedAudio() { PlayedAudioRecorder::install(nullptr); }
};

// The virtual sound device with a speaker file, on fresh program-wide state (a new
// audio session and take among it); the take keeps what the player plays.
struct SpeakerRig {
    std::string dir = testenv::makeScratchDir("rig");
    std::string speakerFile = dir + "/speaker.wav";
    audiotest::VirtualSoundDevice device;
    SharedTakeKeepsPlayedAudio keeper; // after the device, whose program state starts afresh

    explicit SpeakerRig(plat::VirtualAudioBackend::Config config = {})
        : device(withSpeaker(std::move(config))) {}
    plat::VirtualAudioBackend::Config withSpeaker(plat::VirtualAudioBackend::Config config) {
        config.speakerFile = speakerFile;
        return config;
    }
    plat::AudioSession& session() { return plat::AudioSession::shared(); }
    void runFor(double seconds) { device.runFor(seconds); }
    // Everything the speaker played, up to now.
    Samples speaker() {
        EXPECT_EQ(device.backend->finishSpeaker(), 0);
        return audiotest::readMono(speakerFile);
    }
    std::string wav(const std::string& name, const Samples& samples) {
        return audiotest::makeWav(dir, name, samples);
    }
};

inline Samples constant(int16_t value, size_t count) {
    return Samples(count, value);
}

// Deterministic noise: every sample different, none silent for long.
inline Samples noise(size_t count, uint32_t seed = 7) {
    Samples out(count);
    for (auto& s : out) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) - 32768);
    }
    return out;
}

// An utterance of a 440 Hz tone fed to `processing` buffer by buffer as the microphone
// would, ended by silence and flushed. Returns the whole chorus it reads out.
inline Samples speakTone(SoundProcessing& processing, int voicedBuffers = 12) {
    constexpr int kBuffer = 1103;
    Samples quiet(kBuffer, 0), tone(kBuffer);
    for (int i = 0; i < kBuffer; ++i)
        tone[static_cast<size_t>(i)] =
            static_cast<int16_t>(20000 * std::sin(2.0 * M_PI * 440.0 * i / 11025.0));
    processing.Add16BitData(quiet.data(), kBuffer);
    for (int i = 0; i < voicedBuffers; ++i)
        processing.Add16BitData(tone.data(), kBuffer);
    for (int i = 0; i < 20 && !processing.mProcessingDone; ++i)
        processing.Add16BitData(quiet.data(), kBuffer);
    EXPECT_TRUE(processing.mProcessingDone);
    processing.FlushProcessingBuffer();
    Samples chorus(200000);
    chorus.resize(static_cast<size_t>(processing.CopyBuffer(chorus.data(), static_cast<int>(chorus.size()))));
    return chorus;
}

// The playback notices of every poster, in order.
class PlaybackNotices {
  public:
    struct Notice {
        std::string name;
        const void* sender;
        double time;     // plat::now() when it arrived
        double reported; // the started notice's object; -1 for the others
        std::thread::id thread;
    };

    PlaybackNotices() {
        for (const char* name : {kPlaybackQueueStartedNotification, kPlaybackQueueStoppedNotification,
                                 kPlaybackQueueResumedNotification})
            tokens_.push_back(plat::NotificationCenter::defaultCenter().addObserver(
                name, [this](const plat::Notification& n) { record(n); }));
    }

    std::vector<Notice> all() const {
        std::lock_guard lock(mutex_);
        return notices_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Notice& n : all())
            out.push_back(n.name);
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        notices_.clear();
    }

  private:
    void record(const plat::Notification& n) {
        const double* reported = std::any_cast<double>(&n.object);
        std::lock_guard lock(mutex_);
        notices_.push_back(
            {n.name, n.sender, plat::now(), reported ? *reported : -1.0, std::this_thread::get_id()});
    }

    mutable std::mutex mutex_;
    std::vector<Notice> notices_;
    std::vector<plat::NotificationCenter::Token> tokens_;
};

// Where `expected` (with any silence it starts with) lies in `heard`: the index of its
// first sample, found from the first sound in both; -1 when either is silent throughout.
inline long placeOf(const Samples& expected, const Samples& heard) {
    const auto firstSound = [](const Samples& s) -> long {
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] != 0) return static_cast<long>(i);
        return -1;
    };
    const long e = firstSound(expected), h = firstSound(heard);
    if (e < 0 || h < 0 || h < e) return -1;
    return h - e;
}

// `heard` is silence, then exactly `expected`, then silence.
inline ::testing::AssertionResult heardExactly(const Samples& expected, const Samples& heard) {
    const long at = placeOf(expected, heard);
    if (at < 0) return ::testing::AssertionFailure() << "nothing heard";
    if (static_cast<size_t>(at) + expected.size() > heard.size())
        return ::testing::AssertionFailure()
               << "cut short: " << heard.size() - static_cast<size_t>(at) << " of " << expected.size();
    for (size_t i = 0; i < expected.size(); ++i)
        if (heard[static_cast<size_t>(at) + i] != expected[i])
            return ::testing::AssertionFailure()
                   << "sample " << i << " heard " << heard[static_cast<size_t>(at) + i] << ", expected "
                   << expected[i];
    for (size_t i = static_cast<size_t>(at) + expected.size(); i < heard.size(); ++i)
        if (heard[i] != 0) return ::testing::AssertionFailure() << "sound after the end at " << i;
    return ::testing::AssertionSuccess();
}

// On real threads: runs the main loop's due events until `done`, or gives up after a
// minute (a limit against hangs, not a measurement).
template <typename Done> bool waitFor(Done done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        plat::RunLoop::main().runDueEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The take's audio so far.
inline Samples takeAudio() {
    const AnimRecording& take = AnimRecording::sharedRecording();
    return Samples(take.audioBuffer(), take.audioBuffer() + take.currentAudioFrame());
}

struct Run {
    int16_t value;
    size_t length;
    friend bool operator==(const Run&, const Run&) = default;
};

inline std::vector<Run> runsOf(const Samples& samples) {
    std::vector<Run> runs;
    for (int16_t s : samples) {
        if (!runs.empty() && runs.back().value == s)
            ++runs.back().length;
        else
            runs.push_back({s, 1});
    }
    return runs;
}

} // namespace playertest
