#include "animation/FrameImageCache.h"
#include "platform/foundation/Device.h"
#include "platform/graphics/ImageCodec.h"
#include "tests/support/ProgramState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A small opaque PNG frame at `path` (folders made as needed).
void writeFrame(const std::string& path, int width, int height) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    plat::Image image(width, height);
    for (int i = 0; i < width * height; ++i)
        image.mutablePixels()[i] = plat::premultipliedPixel(1, 0.5, 0, 1);
    plat::writePngFile(image, path);
}

class FrameImageCacheTest : public ::testing::Test {
  protected:
    testenv::ProgramState state;
    std::string dir = testenv::makeScratchDir("frames");
};

TEST(FrameImageCacheKey, FolderNameThenFileNameWithoutSeparator) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/bundle/AnimationsBacteria/blink/blink_03.png", "blinkblink_03.png"},
        {"AnimationsBacteria/talk/7.png", "talk7.png"},
        {"talk/7.png", "talk7.png"},
        {"7.png", "7.png"},
        {"/7.png", "/7.png"},
    };
    for (const auto& [path, key] : cases)
        EXPECT_EQ(FrameImageCache::keyForPath(path), key) << path;
}

TEST_F(FrameImageCacheTest, DecodesOnceAndHandsOutTheCachedImage) {
    writeFrame(dir + "/blink/1.png", 4, 3);
    writeFrame(dir + "/other/blink/1.png", 8, 8);

    plat::ImageRef first = FrameImageCache::loadCachedImageWithPath(dir + "/blink/1.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 4);
    EXPECT_EQ(FrameImageCache::loadCachedImageWithPath(dir + "/blink/1.png"), first);
    // Only the innermost folder is part of the key, so the same folder and file name elsewhere
    // is the same frame.
    EXPECT_EQ(FrameImageCache::loadCachedImageWithPath(dir + "/other/blink/1.png"), first);
    EXPECT_EQ(FrameImageCache::sharedCache()->currentBytes(), 4 * 3 * 4);
}

TEST_F(FrameImageCacheTest, UnreadableFramesGiveNoImageAndCacheNothing) {
    writeFrame(dir + "/talk/0.png", 2, 2);
    std::ofstream(dir + "/talk/1.png") << "not a picture";
    std::ofstream(dir + "/talk/2.png"); // empty
    ASSERT_TRUE(FrameImageCache::loadCachedImageWithPath(dir + "/talk/0.png"));

    for (const char* name : {"/talk/1.png", "/talk/2.png", "/talk/missing.png", "/talk"})
        EXPECT_FALSE(FrameImageCache::loadCachedImageWithPath(dir + name)) << name;
    EXPECT_EQ(FrameImageCache::sharedCache()->count(), 1u);

    // A frame file mended later is picked up, since nothing was cached for it.
    writeFrame(dir + "/talk/1.png", 2, 2);
    EXPECT_TRUE(FrameImageCache::loadCachedImageWithPath(dir + "/talk/1.png"));
}

TEST_F(FrameImageCacheTest, ClearingLetsGoOfTheCacheButNotOfImagesInUse) {
    writeFrame(dir + "/eat/1.png", 2, 2);
    std::shared_ptr<MemImageCache> before = FrameImageCache::sharedCache();
    plat::ImageRef image = FrameImageCache::loadCachedImageWithPath(dir + "/eat/1.png");
    FrameImageCache::clearStaticContent();

    std::shared_ptr<MemImageCache> after = FrameImageCache::sharedCache();
    EXPECT_NE(after, before);
    EXPECT_EQ(after->count(), 0u);
    EXPECT_EQ(image->width(), 2);
    EXPECT_NE(FrameImageCache::loadCachedImageWithPath(dir + "/eat/1.png"), image);
}

TEST_F(FrameImageCacheTest, CapacityFollowsTheKindOfDevice) {
    EXPECT_EQ(FrameImageCache::sharedCache()->maxBytesLimit(), 36700160);
    plat::Device::setTablet(true);
    EXPECT_EQ(FrameImageCache::sharedCache()->maxBytesLimit(), 36700160); // made already
    FrameImageCache::clearStaticContent();
    EXPECT_EQ(FrameImageCache::sharedCache()->maxBytesLimit(), 104857600);
}

} // namespace
