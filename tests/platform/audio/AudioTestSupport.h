#pragma once
// Support for the audio tests: the virtual sound device on the virtual clock, buffers,
// and fixture files (raw 16-bit samples written and read directly, turned into WAV files
// by sox, and WAV files read back through AudioFile, itself checked against sox).
#include "platform/audio/AudioFile.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/backends/virtual/VirtualAudioBackend.h"
#include "tests/support/ProgramState.h"
#include "tests/support/ShellCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace audiotest {

inline const plat::CAStreamBasicDescription kDeviceFormat =
    plat::CAStreamBasicDescription::linearPCM16(11025, 1);

// Fresh program-wide state on a virtual main loop with the virtual sound device
// installed: on the loop's clock, or on a thread of its own when the config says so.
struct VirtualSoundDevice {
    testenv::ProgramState loop;
    std::unique_ptr<plat::VirtualAudioBackend> backend;

    explicit VirtualSoundDevice(const plat::VirtualAudioBackend::Config& config = {}) {
        std::string error;
        EXPECT_EQ(plat::VirtualAudioBackend::create(config, backend, error), 0) << error;
        plat::installAudioBackend(backend.get());
    }
    ~VirtualSoundDevice() { plat::installAudioBackend(nullptr); }
    void runFor(double seconds) { loop.runFor(seconds); }
};

inline std::vector<plat::AudioQueueBuffer*> allocateBuffers(plat::AudioQueue& queue, int count,
                                                            uint32_t bytes) {
    std::vector<plat::AudioQueueBuffer*> buffers;
    for (int i = 0; i < count; ++i) {
        plat::AudioQueueBuffer* b = nullptr;
        EXPECT_EQ(queue.allocateBuffer(bytes, b), 0);
        buffers.push_back(b);
    }
    return buffers;
}

// Waits (with a generous limit against hangs, not as a measurement) for a condition
// that the sound threads bring about.
struct ThreadSignal {
    std::mutex mutex;
    std::condition_variable changed;
    template <typename Update> void update(Update f) {
        {
            std::lock_guard lock(mutex);
            f();
        }
        changed.notify_all();
    }
    template <typename Done> bool wait(Done done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), done);
    }
};

using testenv::quoted;

inline void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

inline void writeRaw(const std::string& path, const std::vector<int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 2));
}

inline std::vector<int16_t> readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(samples.size() * 2),
              reinterpret_cast<char*>(samples.data()));
    return samples;
}

// The samples as an 11025 Hz mono 16-bit WAV file made by sox.
inline std::string makeWav(const std::string& dir, const std::string& name,
                           const std::vector<int16_t>& samples) {
    const std::string raw = dir + "/" + name + ".raw";
    const std::string wav = dir + "/" + name + ".wav";
    writeRaw(raw, samples);
    run("sox -t raw -r 11025 -e signed -b 16 -c 1 " + quoted(raw) + " " + quoted(wav));
    return wav;
}

// A microphone file whose sample i is i % period, so a buffer can be checked wherever it
// starts.
inline std::string makeRamp(const std::string& dir, double seconds, int period) {
    std::vector<int16_t> ramp(static_cast<size_t>(seconds * 11025));
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(i % static_cast<size_t>(period));
    return makeWav(dir, "ramp", ramp);
}

// A mono 16-bit file's samples.
inline std::vector<int16_t> readMono(const std::string& path) {
    std::unique_ptr<plat::AudioFile> file;
    EXPECT_EQ(plat::AudioFile::openForReading(path, file), 0) << path;
    if (!file) return {};
    int64_t packets = 0;
    file->getPacketCount(packets);
    std::vector<int16_t> samples(static_cast<size_t>(packets));
    auto count = static_cast<uint32_t>(packets);
    file->readPackets(0, count, samples.data());
    return samples;
}

} // namespace audiotest
