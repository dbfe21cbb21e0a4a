// The shared frame-image cache: a lookup that hits (what every tick of a playing animation
// costs once its frames are decoded) and a cold load of a 16-frame talk folder of 137x200
// PNG files (the first play of a character's animation after a memory warning).
#include "animation/FrameImageCache.h"
#include "platform/graphics/ImageCodec.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> talkFolder() {
    static std::vector<std::string> paths = [] {
        auto folder = std::filesystem::temp_directory_path() / "jibberloo-frame-cache-bench" / "talk";
        std::filesystem::create_directories(folder);
        std::vector<std::string> made;
        for (int i = 0; i < 16; ++i) {
            plat::Image frame(137, 200);
            for (int p = 0; p < 137 * 200; ++p)
                frame.mutablePixels()[p] =
                    plat::premultipliedPixel((p % 137) / 137.0, i / 16.0, 0.4, (p % 3) / 2.0);
            std::string path = (folder / (std::to_string(i) + ".png")).string();
            plat::writePngFile(frame, path);
            made.push_back(path);
        }
        return made;
    }();
    return paths;
}

void BM_CachedFrameHit(benchmark::State& state) {
    const std::vector<std::string> paths = talkFolder();
    FrameImageCache::clearStaticContent();
    for (const auto& path : paths)
        FrameImageCache::loadCachedImageWithPath(path);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FrameImageCache::loadCachedImageWithPath(paths[i]));
        i = (i + 1) % paths.size();
    }
}
BENCHMARK(BM_CachedFrameHit);

void BM_ColdLoadOfATalkFolder(benchmark::State& state) {
    const std::vector<std::string> paths = talkFolder();
    for (auto _ : state) {
        FrameImageCache::clearStaticContent();
        for (const auto& path : paths)
            benchmark::DoNotOptimize(FrameImageCache::loadCachedImageWithPath(path));
    }
}
BENCHMARK(BM_ColdLoadOfATalkFolder)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
