// Drawing speed of a phone screen: a full-screen background and six 137x200 characters with
// soft alpha edges, composited into a 320x480 frame. Target: at least 300 frames per second
// on one core, so headless runs and video export are never held back by drawing.
#include "platform/graphics/ImageDrawing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

plat::Image background(int width, int height) {
    plat::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.mutablePixels()[y * width + x] = plat::packPixel({uint8_t(x), uint8_t(y), 160, 255});
    return image;
}

// An opaque ellipse with a feathered rim in a transparent box, like a character frame.
plat::Image character(int width, int height) {
    plat::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = (x + 0.5) / width * 2 - 1, dy = (y + 0.5) / height * 2 - 1;
            const double alpha = std::clamp((1.0 - std::hypot(dx, dy)) * 8.0, 0.0, 1.0);
            image.mutablePixels()[y * width + x] = plat::premultipliedPixel(0.3, 0.8, 0.4, alpha);
        }
    }
    return image;
}

void BM_PhoneScreenFrame(benchmark::State& state) {
    const plat::Image back = background(320, 480);
    const plat::Image body = character(137, 200);
    const int positions[6][2] = {{10, 20}, {170, 20}, {-30, 150}, {90, 140}, {200, 260}, {40, 300}};
    const double opacities[6] = {1.0, 1.0, 1.0, 0.75, 1.0, 0.5};
    plat::Image frame(320, 480);
    for (auto _ : state) {
        plat::drawImage(frame, back, 0, 0);
        for (int i = 0; i < 6; ++i)
            plat::drawImage(frame, body, positions[i][0], positions[i][1], opacities[i]);
        benchmark::DoNotOptimize(frame.pixels());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PhoneScreenFrame)->Unit(benchmark::kMicrosecond);

// The same characters drawn scaled (aspect-fit into a larger view), the renderer's slower path.
void BM_ScaledCharacters(benchmark::State& state) {
    const plat::Image body = character(137, 200);
    plat::Image frame(320, 480);
    for (auto _ : state) {
        for (int i = 0; i < 6; ++i)
            plat::drawImage(frame, body, {i * 30, i * 40, 164, 240}, 1.0, plat::InterpolationQuality::Medium);
        benchmark::DoNotOptimize(frame.pixels());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScaledCharacters)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
