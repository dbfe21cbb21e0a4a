// The program's one frame-image cache: frames looked up by path, decoded once, shared by
// every animation, the take's replay and the video export.
//
// Safe from any thread: the export thread may look frames up while the main thread drops
// the cache on a memory warning; a lookup in progress keeps the cache it started with.
#pragma once

#include "animation/MemImageCache.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <memory>
#include <string>

class FrameImageCache {
  public:
    FrameImageCache() = delete;

    // 100 MiB on a tablet, 35 MiB on a phone.
    static constexpr int32_t kTabletCapacityBytes = 104857600;
    static constexpr int32_t kPhoneCapacityBytes = 36700160;

    // The frame folder's name immediately followed by the file name:
    // ".../blink/frame_03.png" -> "blinkframe_03.png". Cached frame files are named the same way.
    static std::string keyForPath(const std::string& path);

    // The cached image for the path's key; on a miss the file is decoded and cached. A file
    // that cannot be read gives nullptr and caches nothing.
    static plat::ImageRef loadCachedImageWithPath(const std::string& path);

    // The shared cache, made on first use with the capacity for this kind of device.
    static std::shared_ptr<MemImageCache> sharedCache();
    // Lets go of the shared cache (memory warning); the next lookup makes a new, empty one.
    static void clearStaticContent();
};
