// Drawing speed of the offscreen renderer on a phone screen: a full-screen background image
// and six 137x200 characters with soft alpha edges (two of them half faded), as image views
// in a 320x480 window. Target: at least 300 frames per second on one core, so headless runs
// and video export are never held back by drawing.
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "platform/ui/render/SoftwareRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

plat::ImageRef background(int width, int height) {
    auto image = std::make_shared<plat::Image>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->mutablePixels()[y * width + x] = plat::packPixel({uint8_t(x), uint8_t(y), 160, 255});
    return image;
}

// An opaque ellipse with a feathered rim in a transparent box, like a character frame.
plat::ImageRef character(int width, int height) {
    auto image = std::make_shared<plat::Image>(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = (x + 0.5) / width * 2 - 1, dy = (y + 0.5) / height * 2 - 1;
            const double alpha = std::clamp((1.0 - std::hypot(dx, dy)) * 8.0, 0.0, 1.0);
            image->mutablePixels()[y * width + x] = plat::premultipliedPixel(0.3, 0.8, 0.4, alpha);
        }
    }
    return image;
}

std::shared_ptr<plat::Window> phoneScreen() {
    auto window = std::make_shared<plat::Window>(plat::Rect(0, 0, 320, 480));
    auto back = std::make_shared<plat::ImageView>(background(320, 480));
    window->addSubview(back);
    const auto body = character(137, 200);
    const double positions[6][2] = {{10, 20}, {170, 20}, {-30, 150}, {90, 140}, {200, 260}, {40, 300}};
    const double alphas[6] = {1.0, 1.0, 1.0, 0.75, 1.0, 0.5};
    for (int i = 0; i < 6; ++i) {
        auto view = std::make_shared<plat::ImageView>(body);
        view->setFrame(plat::Rect(positions[i][0], positions[i][1], 137, 200));
        view->setAlpha(alphas[i]);
        window->addSubview(view);
    }
    return window;
}

void renderFrames(benchmark::State& state, double scale) {
    const auto window = phoneScreen();
    plat::SoftwareRenderer renderer(nullptr);
    plat::Image frame(int(std::lround(320 * scale)), int(std::lround(480 * scale)));
    for (auto _ : state) {
        renderer.render(*window, frame, scale);
        benchmark::DoNotOptimize(frame.pixels());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The headless frame: one pixel per point.
void BM_RenderPhoneScreen(benchmark::State& state) {
    renderFrames(state, 1.0);
}
BENCHMARK(BM_RenderPhoneScreen)->Unit(benchmark::kMicrosecond);

// The desktop window at twice the size: the images drawn from their kept scaled copies.
void BM_RenderPhoneScreenTwiceTheSize(benchmark::State& state) {
    renderFrames(state, 2.0);
}
BENCHMARK(BM_RenderPhoneScreenTwiceTheSize)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
