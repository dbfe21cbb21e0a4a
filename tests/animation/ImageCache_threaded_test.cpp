#include "animation/FrameImageCache.h"
#include "animation/MemImageCache.h"
#include "platform/graphics/ImageCodec.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

// The export thread fills and reads the cache while the main thread keeps clearing it.
TEST(ImageCacheThreaded, FillingOnOneThreadWhileAnotherClears) {
    MemImageCache cache(40 * 400); // forty 10 x 10 images
    auto frame = std::make_shared<const plat::Image>(10, 10);
    std::atomic<bool> done{false};

    std::thread exporter([&] {
        for (int i = 0; i < 5000; ++i) {
            std::string key = "talk" + std::to_string(i % 60) + ".png";
            if (!cache.getImage(key)) cache.addImage(frame, key);
        }
        done = true;
    });
    int clears = 0;
    while (!done || clears == 0) {
        cache.clearAll();
        ++clears;
        EXPECT_LE(cache.currentBytes(), 40 * 400);
        std::this_thread::yield();
    }
    exporter.join();

    EXPECT_EQ(cache.currentBytes(), int64_t(cache.count()) * 400);
    EXPECT_LE(cache.count(), 40u);
}

// The export thread loads frames through the shared cache while memory warnings on the
// main thread keep dropping it.
TEST(ImageCacheThreaded, SharedFramesLoadWhileTheCacheIsReleased) {
    std::string folder = testenv::makeScratchDir("frames") + "/talk";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 4; ++i)
        plat::writePngFile(plat::Image(i + 1, 2), folder + "/" + std::to_string(i) + ".png");

    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread exporter([&] {
        for (int round = 0; round < 300; ++round) {
            int i = round % 4;
            plat::ImageRef frame =
                FrameImageCache::loadCachedImageWithPath(folder + "/" + std::to_string(i) + ".png");
            if (!frame || frame->width() != i + 1) ++wrong;
        }
        done = true;
    });
    int releases = 0;
    while (!done || releases == 0) {
        FrameImageCache::clearStaticContent();
        ++releases;
        std::this_thread::yield();
    }
    exporter.join();
    EXPECT_EQ(wrong, 0);
    FrameImageCache::clearStaticContent();
}

} // namespace
