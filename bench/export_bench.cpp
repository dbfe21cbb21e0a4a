// The video export of a 44 s phone take (450 frames, two characters moving on every frame):
// to MP4 through the in-process encoder and to MJPEG AVI, beside FFmpeg's command line
// encoding the same JPEG frames and the WAV sound (to AAC, as our export does) to the same
// MP4 settings, and beside our frame preparation alone.
// Targets: BM_ExportMP4 <= BM_FfmpegCommand + BM_FramePreparation; BM_ExportAVI at least
// 100 frames per second; peak_MiB (the process's high-water mark during the export, reset
// before it) and growth_MiB (that mark above what the process held before the export) the
// same for the 150-frame and the 450-frame take.
#include "HeadlessRunFixture.h"
#include "MemoryWatch.h"
#include "audio/ConvertAudio/ConvertAudioUtils.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageCodec.h"
#include "recording/AnimRecording.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr double kStart = 1000.0;

// A grainy membrane-like background, as costly to compress as the real one.
plat::Image background(int shade) {
    plat::Image image(320, 480);
    uint32_t seed = 12345u + uint32_t(shade);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 320; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 27);
            const int wave = int(40 * std::sin(x / 23.0 + shade) * std::cos(y / 31.0));
            image.mutablePixels()[y * 320 + x] = plat::packPixel(
                {uint8_t(std::clamp(170 + wave + grain, 0, 255)),
                 uint8_t(std::clamp(60 + wave / 2 + grain, 0, 255)), uint8_t(70 + grain), 255});
        }
    return image;
}

plat::Image character() {
    plat::Image image(90, 90);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 90; ++x)
            if (std::hypot(x - 45.0, y - 45.0) < 43)
                image.mutablePixels()[y * 90 + x] =
                    plat::packPixel({uint8_t(80 + x), 200, uint8_t(60 + y), 255});
    return image;
}

struct Fixture {
    fs::path dir = fs::temp_directory_path() / ("jibberloo-export-bench-" + std::to_string(getpid()));
    plat::RunLoop loop{plat::RunLoop::Mode::Virtual, kStart};
    std::string backgrounds[2];
    std::string characterPath;

    Fixture() {
        fs::create_directories(dir / "Documents");
        fs::create_directories(dir / "bundle" / "backgrounds");
        plat::Paths::setDocumentsDirectory((dir / "Documents").string());
        plat::RunLoop::installMain(&loop);
        for (int i = 0; i < 2; ++i) {
            backgrounds[i] =
                (dir / "bundle" / "backgrounds" / ("membrane" + std::to_string(i) + ".jpg")).string();
            plat::writeJpegFile(background(i), backgrounds[i], 0.9);
        }
        characterPath = (dir / "bundle" / "bacterium.png").string();
        plat::writePngFile(character(), characterPath);
        std::freopen("/dev/null", "w", stderr); // the encoders' notes, as in the product
    }
    ~Fixture() {
        plat::RunLoop::installMain(nullptr);
        fs::remove_all(dir);
    }

    // An ended take of `frames` frames (a multiple of 10): the background changes every 10 s,
    // two characters move on every frame, and a tone plays throughout.
    std::unique_ptr<AnimRecording> take(int frames, bool mp4) {
        ConvertAudioUtils::SetEncodersHidden(!mp4);
        auto take = std::make_unique<AnimRecording>();
        ConvertAudioUtils::SetEncodersHidden(false);
        const double start = loop.now();
        take->startRecording();
        const double seconds = (frames - 10) / 10.0;
        std::vector<int16_t> tone(size_t(seconds * 11025));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = int16_t(5000 * std::sin(2 * M_PI * 220 * i / 11025.0));
        take->addAudio(tone.data(), int32_t(tone.size()));
        for (int f = 0; f < frames - 10; ++f) {
            loop.runUntil(start + f / 10.0 + 0.01);
            if (f % 100 == 0) take->addImage(backgrounds[(f / 100) % 2]);
            take->addImageAtLayer(characterPath, 1, {20.0 + f % 200, 100.0}, 1.0f);
            take->addImageAtLayer(characterPath, 2, {200.0, 50.0 + f % 300}, 0.8f);
        }
        loop.runUntil(start + seconds);
        take->markRecordingStop();
        take->stopRecording("");
        return take;
    }
};

Fixture& fixture() {
    static Fixture f;
    static const bool warm = [] {
        // The libraries' first use (codec tables, image loaders) is not the export's cost.
        for (bool mp4 : {false, true})
            f.take(20, mp4)->writeFilesForVideoEncoding(nullptr);
        return true;
    }();
    (void)warm;
    return f;
}

void exportTake(benchmark::State& state, bool mp4) {
    Fixture& f = fixture();
    const std::unique_ptr<AnimRecording> take = f.take(int(state.range(0)), mp4);
    if (int(take->imagePaths().size()) != state.range(0)) state.SkipWithError("unexpected frame count");
    bench_support::MemoryWatch memory;
    for (auto _ : state) {
        state.PauseTiming();
        take->isVideoProcessed = false;
        memory.start();
        state.ResumeTiming();
        take->writeFilesForVideoEncoding(nullptr);
        state.PauseTiming();
        memory.stop();
        state.ResumeTiming();
        if (!take->isVideoProcessed) state.SkipWithError("export failed");
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = memory.highWater;
    state.counters["growth_MiB"] = memory.peak;
}

void BM_ExportAVI(benchmark::State& state) {
    exportTake(state, false);
}
BENCHMARK(BM_ExportAVI)->Arg(150)->Arg(450)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportMP4(benchmark::State& state) {
    exportTake(state, true);
}
BENCHMARK(BM_ExportMP4)->Arg(150)->Arg(450)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The MP4 export's own frame preparation: merging, scaling and compressing every frame,
// each background decoded once, as in an export.
void BM_FramePreparation(benchmark::State& state) {
    Fixture& f = fixture();
    const std::unique_ptr<AnimRecording> take = f.take(int(state.range(0)), true);
    for (auto _ : state) {
        take->forgetDecodedBaseImages();
        for (size_t i = 0; i < take->imagePaths().size(); ++i)
            if (!take->getJpgDataForLayeredImage(take->imagePaths()[i], {320, 480}, int32_t(i), nullptr))
                state.SkipWithError("frame failed");
    }
}
BENCHMARK(BM_FramePreparation)->Arg(450)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// FFmpeg's command line making the MP4 from what the export starts with: the prepared JPEG
// frames and the take's sound as WAV, encoded to AAC, with the same settings.
void BM_FfmpegCommand(benchmark::State& state) {
    Fixture& f = fixture();
    const std::unique_ptr<AnimRecording> take = f.take(int(state.range(0)), true);
    take->writeFilesForVideoEncoding(nullptr);
    const fs::path inputs = f.dir / "command";
    fs::remove_all(inputs);
    fs::create_directories(inputs);
    fs::copy_file(AnimRecording::documentsPathAR("AR_Audio.wav"), inputs / "AR_Audio.wav");
    for (int i = 0; i < int(state.range(0)); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "AR_%04d.jpg", i);
        fs::copy_file(fs::canonical(AnimRecording::documentsPathAR(name)), inputs / name);
    }
    const std::vector<std::string> command{"ffmpeg",
                                           "-nostdin",
                                           "-v",
                                           "error",
                                           "-y",
                                           "-i",
                                           (inputs / "AR_Audio.wav").string(),
                                           "-f",
                                           "image2",
                                           "-r",
                                           "10",
                                           "-i",
                                           (inputs / "AR_%04d.jpg").string(),
                                           "-r",
                                           "10",
                                           "-c:a",
                                           "aac",
                                           "-c:v",
                                           "mpeg4",
                                           "-pix_fmt",
                                           "yuv420p",
                                           "-b:v",
                                           "400000",
                                           "-s",
                                           "320x480",
                                           (inputs / "out.mp4").string()};
    double cpu = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (bench_support::spawnAndWait(command, &seconds) != 0) state.SkipWithError("ffmpeg failed");
        cpu += seconds;
    }
    // The processor time of the command (all its threads), beside the export's own CPU column.
    state.counters["command_cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FfmpegCommand)->Arg(450)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
