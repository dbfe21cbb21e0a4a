// The window's file microphone: the virtual device on a thread of its own playing a sound
// file as the microphone in real time, combined with SDL's speakers (SDL's disk driver here).
#include "platform/audio/AudioQueue.h"
#include "platform/audio/CombinedAudioBackend.h"
#include "platform/audio/backends/sdl/SdlAudioBackend.h"
#include "tests/platform/audio/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

using plat::AudioDirection;
using plat::AudioQueue;
using plat::AudioQueueBuffer;
using plat::CombinedAudioBackend;
using plat::SdlAudioBackend;
using plat::VirtualAudioBackend;

namespace {

using SteadyClock = std::chrono::steady_clock;

struct FileMicrophoneWithSdlSpeakers {
    std::string dir = testenv::makeScratchDir("combined");
    std::string speaker = dir + "/speaker.raw";
    std::string microphone = audiotest::makeRamp(dir, 3.0, 2000);
    std::unique_ptr<SdlAudioBackend> sdl;
    std::unique_ptr<VirtualAudioBackend> file;
    std::unique_ptr<CombinedAudioBackend> combined;
    SteadyClock::time_point created;

    FileMicrophoneWithSdlSpeakers() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", speaker.c_str(), 1);
        // SDL's own microphone hears nothing: no file.
        setenv("SDL_DISKAUDIOFILEIN", (dir + "/none.raw").c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "2", 1);
        std::string error;
        EXPECT_EQ(SdlAudioBackend::create(sdl, error), 0) << error;
        VirtualAudioBackend::Config config;
        config.microphoneFile = microphone;
        config.clock = VirtualAudioBackend::Clock::RealThread;
        created = SteadyClock::now();
        EXPECT_EQ(VirtualAudioBackend::create(config, file, error), 0) << error;
        if (!sdl || !file) return;
        EXPECT_EQ(CombinedAudioBackend::create(*sdl, *file, combined, error), 0) << error;
        plat::installAudioBackend(combined.get());
    }
    ~FileMicrophoneWithSdlSpeakers() {
        plat::installAudioBackend(nullptr);
        combined.reset();
        file.reset();
        sdl.reset();
    }
};

TEST(CombinedAudioBackend, TheFileIsHeardInRealTimeWhileTheSpeakersAreSdls) {
    FileMicrophoneWithSdlSpeakers sound;
    ASSERT_TRUE(sound.combined);
    EXPECT_TRUE(sound.combined->inputAvailable());
    EXPECT_FALSE(sound.combined->deliversOnMainRunLoop());

    audiotest::ThreadSignal signal;
    struct Delivery {
        int64_t startFrame;
        std::vector<int16_t> samples;
        double secondsSinceCreated;
    };
    std::vector<Delivery> deliveries;
    std::unique_ptr<AudioQueue> input;
    ASSERT_EQ(AudioQueue::newInput(
                  audiotest::kDeviceFormat,
                  [&](AudioQueue& queue, AudioQueueBuffer* b, uint32_t packets) {
                      const double at =
                          std::chrono::duration<double>(SteadyClock::now() - sound.created).count();
                      signal.update([&] {
                          deliveries.push_back({b->startFrame, {b->samples(), b->samples() + packets}, at});
                      });
                      queue.enqueueBuffer(b);
                  },
                  input),
              0);
    for (AudioQueueBuffer* b : audiotest::allocateBuffers(*input, 3, 2206))
        ASSERT_EQ(input->enqueueBuffer(b), 0);
    ASSERT_EQ(input->start(), 0);

    // The speakers meanwhile play through SDL.
    std::unique_ptr<AudioQueue> output;
    bool played = false;
    ASSERT_EQ(AudioQueue::newOutput(
                  audiotest::kDeviceFormat,
                  [&](AudioQueue&, AudioQueueBuffer*) { signal.update([&] { played = true; }); }, output),
              0);
    AudioQueueBuffer* tone = audiotest::allocateBuffers(*output, 1, 2048).front();
    std::fill(tone->samples(), tone->samples() + 1024, int16_t(7000));
    tone->byteSize = 2048;
    ASSERT_EQ(output->enqueueBuffer(tone), 0);
    ASSERT_EQ(output->start(), 0);

    ASSERT_TRUE(signal.wait([&] { return played && deliveries.size() >= 6; }));
    input->stop(true);
    output->stop(true);
    input.reset();
    output.reset();

    std::lock_guard lock(signal.mutex);
    int64_t heard = 0;
    for (const Delivery& d : deliveries) {
        SCOPED_TRACE(d.startFrame);
        // The file, from the device's start: each sample where the timeline puts it...
        for (size_t i = 0; i < d.samples.size(); ++i)
            ASSERT_EQ(d.samples[i], int16_t((d.startFrame + int64_t(i)) % 2000));
        // ...and never heard before its time (one period of 512 frames late at most).
        const int64_t end = d.startFrame + int64_t(d.samples.size());
        EXPECT_LE(double(end) / 11025.0, d.secondsSinceCreated + 512 / 11025.0);
        heard = std::max(heard, end);
    }
    EXPECT_GE(heard, 6 * 1103);

    sound.sdl.reset(); // SDL closes its file
    const std::vector<int16_t> written = audiotest::readRaw(sound.speaker);
    EXPECT_EQ(std::count(written.begin(), written.end(), int16_t(7000)), 1024) << "the tone on SDL's speaker";
}

TEST(CombinedAudioBackend, RefusesDevicesOnDifferentClocks) {
    FileMicrophoneWithSdlSpeakers sound;
    ASSERT_TRUE(sound.sdl);
    testenv::ProgramState state;
    std::unique_ptr<VirtualAudioBackend> onTheLoop;
    std::string error;
    ASSERT_EQ(VirtualAudioBackend::create({}, onTheLoop, error), 0) << error;
    std::unique_ptr<CombinedAudioBackend> combined;
    EXPECT_NE(CombinedAudioBackend::create(*sound.sdl, *onTheLoop, combined, error), 0);
    EXPECT_FALSE(combined);
    EXPECT_EQ(error, "the sound devices \"sdl\" and \"virtual\" run on different clocks");
}

TEST(CombinedAudioBackend, TheMicrophonesComingAndGoingIsTheInputDevices) {
    FileMicrophoneWithSdlSpeakers sound;
    ASSERT_TRUE(sound.combined);
    std::vector<bool> heard;
    sound.combined->setInputAvailabilityListener([&](bool available) { heard.push_back(available); });
    sound.file->setInputAvailable(false);
    EXPECT_FALSE(sound.combined->inputAvailable());
    sound.file->setInputAvailable(true);
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    sound.file->failNextEnqueues(AudioDirection::Input, 1);
    EXPECT_EQ(sound.combined->enqueueFault(AudioDirection::Output), 0);
    EXPECT_NE(sound.combined->enqueueFault(AudioDirection::Input), 0);
}

} // namespace
