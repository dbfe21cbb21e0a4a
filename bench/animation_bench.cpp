// The frame engine: one 0.1 s tick of six characters animating with every frame already in
// the shared cache (what the screen costs at 10 fps; target under 50 us), and the cold load
// of one character frame folder (listing, then decoding 20 PNG frames of 137x200 into the
// cache, as the first play after a memory warning does).
#include "animation/SoundAnimation.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/ImageView.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCharacters = 6;
constexpr int kFrames = 20;

// A bundle holding one 20-frame character folder per character, made once.
void makeBundle() {
    static const bool made = [] {
        const auto bundle = std::filesystem::temp_directory_path() / "jibberloo-animation-bench";
        for (int character = 0; character < kCharacters; ++character) {
            const auto folder = bundle / "AnimationsBacteria" / ("sway" + std::to_string(character));
            std::filesystem::create_directories(folder);
            for (int i = 0; i < kFrames; ++i) {
                const std::string path = (folder / (std::to_string(i) + ".png")).string();
                if (std::filesystem::exists(path)) continue;
                plat::Image frame(137, 200);
                for (int p = 0; p < 137 * 200; ++p)
                    frame.mutablePixels()[p] =
                        plat::premultipliedPixel((p % 137) / 137.0, i / double(kFrames), 0.4, (p % 3) / 2.0);
                plat::writePngFile(frame, path);
            }
        }
        plat::Paths::setBundleDirectory(bundle.string());
        return true;
    }();
    (void)made;
}

void BM_TickOfSixCharacters(benchmark::State& state) {
    makeBundle();
    plat::RunLoop loop(plat::RunLoop::Mode::Virtual);
    plat::RunLoop::installMain(&loop);
    std::vector<std::shared_ptr<SoundAnimation>> animations;
    for (int character = 0; character < kCharacters; ++character) {
        auto animation =
            BacteriaAnimation::animationWithFolder("sway" + std::to_string(character), std::nullopt);
        animation->setRepeatCount(0);
        animation->setIsCachedAnimation(true);
        animation->setLayerIndex(character + 1);
        animation->loadAllImagesIntoCacheNow();
        animation->play(std::make_shared<plat::ImageView>(plat::Rect(20.0 * character, 40, 137, 200)));
        animations.push_back(animation);
    }
    for (auto _ : state)
        loop.runUntil(loop.now() + SoundAnimation::kFrameInterval);

    for (const auto& animation : animations)
        animation->setAnimationPaused(true);
    loop.runUntil(loop.now() + SoundAnimation::kFrameInterval);
    plat::RunLoop::installMain(nullptr);
}
BENCHMARK(BM_TickOfSixCharacters)->Unit(benchmark::kMicrosecond);

void BM_ColdLoadOfAFrameFolder(benchmark::State& state) {
    makeBundle();
    for (auto _ : state) {
        SoundAnimation::clearStaticContent();
        auto animation = BacteriaAnimation::animationWithFolder("sway0", std::nullopt);
        animation->setIsCachedAnimation(true);
        animation->loadAllImagesIntoCacheNow();
        benchmark::DoNotOptimize(animation->images().size());
    }
}
BENCHMARK(BM_ColdLoadOfAFrameFolder)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
