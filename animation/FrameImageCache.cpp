#include "animation/FrameImageCache.h"

#include "platform/foundation/Device.h"
#include "platform/graphics/ImageCodec.h"

#include <mutex>

namespace {

std::mutex sharedCacheMutex;
std::shared_ptr<MemImageCache> sImgCache;

} // namespace

std::string FrameImageCache::keyForPath(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    std::string fileName = path.substr(slash + 1);
    if (slash == 0) return "/" + fileName;
    auto folderStart = path.rfind('/', slash - 1);
    size_t start = folderStart == std::string::npos ? 0 : folderStart + 1;
    return path.substr(start, slash - start) + fileName;
}

std::shared_ptr<MemImageCache> FrameImageCache::sharedCache() {
    std::lock_guard lock(sharedCacheMutex);
    if (!sImgCache)
        sImgCache = std::make_shared<MemImageCache>(plat::Device::isTablet() ? kTabletCapacityBytes
                                                                             : kPhoneCapacityBytes);
    return sImgCache;
}

void FrameImageCache::clearStaticContent() {
    std::shared_ptr<MemImageCache> released;
    {
        std::lock_guard lock(sharedCacheMutex);
        released = std::move(sImgCache);
    }
    // The images are freed here, outside the lock, unless a lookup still holds the cache.
}

plat::ImageRef FrameImageCache::loadCachedImageWithPath(const std::string& path) {
    std::shared_ptr<MemImageCache> cache = sharedCache();
    std::string key = keyForPath(path);
    if (plat::ImageRef cached = cache->getImage(key)) return cached;
    // Decoded outside the cache's lock, so a slow file holds up no other thread.
    plat::ImageRef image;
    try {
        image = plat::decodeImageFile(path);
    } catch (const plat::ImageError&) {
        return nullptr;
    }
    cache->addImage(image, key);
    return image;
}
