// A scripted 30 s headless run writing a PNG of the screen every 0.1 s (301 frames), the
// way `make run` and the tests record the screen. Target: at least 20x faster than real
// time on two cores ("x_real_time" >= 20 under `taskset -c 0,1`). Beside it, one phone
// frame's PNG encoding alone, still the largest part of the run.
#include "HeadlessRunFixture.h"

#include "platform/graphics/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "platform/ui/render/SoftwareRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

const bench_support::HeadlessRunFixture& thirtySeconds() {
    static const bench_support::HeadlessRunFixture fixture(30.0);
    return fixture;
}

void BM_ThirtySecondsWithFrames(benchmark::State& state) {
    thirtySeconds().measure(state, thirtySeconds().dir() + "/frames");
}
BENCHMARK(BM_ThirtySecondsWithFrames)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_ThirtySecondsWithoutFrames(benchmark::State& state) {
    thirtySeconds().measure(state, "");
}
BENCHMARK(BM_ThirtySecondsWithoutFrames)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// A phone screen of the toy's kind: a textured background (the toy's is a photograph, whose
// grain is what costs most to compress; a smooth gradient would compress several times
// faster than any real frame) and six soft-edged characters.
plat::Image phoneFrame() {
    auto background = std::make_shared<plat::Image>(320, 480);
    uint32_t grain = 12345;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 320; ++x) {
            grain = grain * 1103515245u + 12345u;
            const double noise = double(grain >> 24) / 255.0 * 0.08;
            background->mutablePixels()[y * 320 + x] = plat::premultipliedPixel(
                0.7 + noise, 0.2 + 0.2 * y / 480.0 + noise, 0.2 + 0.1 * x / 320.0, 1.0);
        }
    auto body = std::make_shared<plat::Image>(137, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 137; ++x) {
            const double dx = (x + 0.5) / 137 * 2 - 1, dy = (y + 0.5) / 200 * 2 - 1;
            const double alpha = std::clamp((1.0 - std::hypot(dx, dy)) * 8.0, 0.0, 1.0);
            body->mutablePixels()[y * 137 + x] = plat::premultipliedPixel(0.3, 0.8 - 0.3 * dy, 0.4, alpha);
        }
    plat::Window window(plat::Rect(0, 0, 320, 480));
    window.addSubview(std::make_shared<plat::ImageView>(background));
    const double positions[6][2] = {{10, 20}, {170, 20}, {-30, 150}, {90, 140}, {200, 260}, {40, 300}};
    for (const auto& at : positions) {
        auto view = std::make_shared<plat::ImageView>(body);
        view->setFrame(plat::Rect(at[0], at[1], 137, 200));
        window.addSubview(view);
    }
    plat::Image frame(320, 480);
    plat::SoftwareRenderer(nullptr).render(window, frame, 1.0);
    return frame;
}

void BM_EncodePhoneFramePng(benchmark::State& state) {
    const plat::Image frame = phoneFrame();
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = plat::encodePng(frame).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_EncodePhoneFramePng)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
