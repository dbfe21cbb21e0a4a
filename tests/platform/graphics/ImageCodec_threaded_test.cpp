#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageDrawing.h"
#include "tests/platform/graphics/ImageFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// SDL shares its pixel formats between surfaces through a cache guarded by SDL's own spin
// lock; libSDL2 is not built for ThreadSanitizer, so that lock is invisible to it and the
// cache's allocations would be reported as races. Ignore what happens inside SDL; our own
// code is still checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libSDL2-2.0.so.0\n";
}

// Images are decoded on worker threads (the frame cache, the video export) while the main
// thread draws: several threads decoding and encoding at once must each get the result a
// lone thread gets.
TEST(ImageCodecThreads, DecodeAndEncodeConcurrently) {
    const std::string dir = testenv::makeScratchDir("threads");
    std::vector<plat::Rgba> pixels;
    for (int i = 0; i < 24 * 16; ++i)
        pixels.push_back({uint8_t(i * 7), uint8_t(i * 3), uint8_t(i), uint8_t(i % 256)});
    const std::vector<std::string> files = {dir + "/a.png", dir + "/b.jpg", dir + "/c.jpeg"};
    for (const auto& file : files)
        fixtures::makeImage(dir, pixels, 24, 16, file);

    // Whole, and scaled down into a box as pictures from outside are.
    const plat::ImageBox box{12, 12};
    std::vector<plat::ImageRef> expected, expectedBoxed;
    std::vector<std::vector<uint8_t>> bytes;
    for (const auto& file : files) {
        expected.push_back(plat::decodeImageFile(file));
        bytes.push_back(fixtures::readBytes(file));
        expectedBoxed.push_back(plat::decodeImageData(bytes.back().data(), bytes.back().size(), file, box));
    }
    const std::vector<uint8_t> expectedJpeg = plat::encodeJpeg(*expected[0], 0.6);
    const std::vector<uint8_t> expectedPng = plat::encodePng(*expected[0]);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const size_t which = size_t(t + round) % files.size();
                const plat::ImageRef image = plat::decodeImageFile(files[which]);
                if (!std::equal(image->pixels(), image->pixels() + 24 * 16, expected[which]->pixels()))
                    ++mismatches;
                const plat::ImageRef boxed =
                    plat::decodeImageData(bytes[which].data(), bytes[which].size(), files[which], box);
                if (!std::equal(boxed->pixels(), boxed->pixels() + 12 * 8, expectedBoxed[which]->pixels()))
                    ++mismatches;
                if (plat::encodeJpeg(*expected[0], 0.6) != expectedJpeg) ++mismatches;
                if (plat::encodePng(*expected[0]) != expectedPng) ++mismatches;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
