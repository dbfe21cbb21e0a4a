// The loudspeaker's buffer callback against the audio deadline: the six-voice chorus as
// the source with four sound files mixed on top, every buffer handed to the take, reported
// as a real-time factor ("x_realtime": seconds of output per second of one core; the
// target is at least 2000). Measured twice: as the output queue calls it on the virtual
// sound device (queue and device included), and the filling alone (source and mixing).
#include "audio/AQPlayer.h"
#include "audio/AQPlayerFile.h"
#include "audio/AQRecorder.h"
#include "audio/fft/SoundProcessing.h"
#include "platform/audio/backends/virtual/VirtualAudioBackend.h"
#include "platform/foundation/RunLoop.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Reaches the player's mixed-sound list, which the public interface only fills through a
// silent queue, and its buffer filling.
class AQPlayerProbe {
  public:
    static void mix(AQPlayer& player, std::shared_ptr<AQPlayerFile> sound) {
        player.mMixer.add(std::move(sound));
    }
    static uint32_t fill(AQPlayer& player, int16_t* samples) {
        std::lock_guard lock(player.mFillLock);
        const uint32_t packets = player.FillBuffer(samples);
        player.mCurrentPacket += packets;
        return packets;
    }
    static void rewind(AQPlayer& player) {
        std::lock_guard lock(player.mFillLock);
        player.mCurrentPacket = 0;
    }
};

namespace {

constexpr int kRate = 11025;
constexpr int kMicBuffer = 1103;
constexpr int kSoundFiles = 4;

// A sung vowel: a gliding fundamental with a few harmonics, loud enough to be speech.
std::vector<int16_t> voice(double seconds) {
    std::vector<int16_t> out(static_cast<size_t>(seconds * kRate));
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2.0 * M_PI * (140.0 + 30.0 * std::sin(2.0 * M_PI * 0.7 * t)) / kRate;
        const double v = 0.5 * std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase);
        out[i] = static_cast<int16_t>(20000 * v);
    }
    return out;
}

// The chorus, four sound files as long as it, and the virtual device on a virtual loop.
struct Scene {
    std::filesystem::path dir;
    plat::RunLoop loop{plat::RunLoop::Mode::Virtual};
    std::unique_ptr<plat::VirtualAudioBackend> backend;
    SoundProcessing processing{AQRecorder::kProcessingCapacity, AQRecorder::kProcessingChunk};
    int chorusLength = 0;
    std::vector<std::string> soundFiles;

    Scene() {
        char pattern[] = "/tmp/jibberloo-player-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no scratch folder");
        dir = pattern;
        plat::RunLoop::installMain(&loop);
        std::string error;
        if (plat::VirtualAudioBackend::create({}, backend, error) != 0) throw std::runtime_error(error);
        plat::installAudioBackend(backend.get());

        processing.SetVoicesCount(SoundProcessing::kMaxVoices);
        std::vector<int16_t> quiet(kMicBuffer, 0);
        const std::vector<int16_t> spoken = voice(12.0);
        processing.Add16BitData(quiet.data(), kMicBuffer);
        for (size_t at = 0; at + kMicBuffer <= spoken.size(); at += kMicBuffer)
            processing.Add16BitData(spoken.data() + at, kMicBuffer);
        for (int i = 0; i < 10 && !processing.mProcessingDone; ++i)
            processing.Add16BitData(quiet.data(), kMicBuffer);
        processing.FlushProcessingBuffer();
        std::vector<int16_t> chorus(AQRecorder::kProcessingCapacity + 2000);
        chorusLength = processing.CopyBuffer(chorus.data(), static_cast<int>(chorus.size()));

        for (int f = 0; f < kSoundFiles; ++f) {
            const std::string path = (dir / ("sound" + std::to_string(f) + ".wav")).string();
            SF_INFO info{};
            info.samplerate = kRate;
            info.channels = 1;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
            if (!file) throw std::runtime_error("cannot write " + path);
            std::vector<int16_t> samples(static_cast<size_t>(chorusLength));
            uint32_t seed = 17u + static_cast<uint32_t>(f);
            for (auto& s : samples) {
                seed = seed * 1664525u + 1013904223u;
                s = static_cast<int16_t>(static_cast<int32_t>(seed >> 20) - 2048);
            }
            sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
            sf_close(file);
            soundFiles.push_back(path);
        }
    }
    ~Scene() {
        plat::installAudioBackend(nullptr);
        backend.reset();
        plat::RunLoop::installMain(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    double seconds() const { return static_cast<double>(chorusLength) / kRate; }

    // A new queue on the chorus with the four sounds mixed in.
    void load(AQPlayer& player) {
        player.CreateQueueForSoundProcessingBuffer(&processing, AQRecorder::GetRecordingAudioFormat());
        for (const std::string& path : soundFiles)
            AQPlayerProbe::mix(player, AQPlayerFile::initWithPath(path));
    }
};

Scene& scene() {
    static Scene made;
    return made;
}

void reportRealTime(benchmark::State& state, double outputSeconds) {
    state.counters["x_realtime"] =
        benchmark::Counter(outputSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["output_s"] = outputSeconds;
}

// The whole chorus through the queue: the device asks for 512 frames at a time, the
// queue calls the player back for every 1024-sample buffer played.
void BM_OutputCallbackThroughTheQueue(benchmark::State& state) {
    Scene& s = scene();
    AQPlayer player;
    for (auto _ : state) {
        state.PauseTiming();
        s.load(player);
        state.ResumeTiming();
        player.StartQueue(false);
        s.loop.runUntil(s.loop.now() + s.seconds() + 0.5);
        if (player.WasQueueStarted()) {
            state.SkipWithError("the chorus did not end");
            break;
        }
    }
    reportRealTime(state, s.seconds());
}
BENCHMARK(BM_OutputCallbackThroughTheQueue)->Unit(benchmark::kMillisecond);

// Only the filling: the chorus read-out and the four sounds mixed into each buffer.
void BM_FillingAlone(benchmark::State& state) {
    Scene& s = scene();
    AQPlayer player;
    int16_t buffer[AQPlayer::kPacketsPerBuffer];
    for (auto _ : state) {
        state.PauseTiming();
        s.load(player);
        AQPlayerProbe::rewind(player);
        state.ResumeTiming();
        while (AQPlayerProbe::fill(player, buffer) > 0)
            benchmark::DoNotOptimize(buffer);
    }
    reportRealTime(state, s.seconds());
}
BENCHMARK(BM_FillingAlone)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
