// Decoded frame images kept in memory under a text key, bounded by an estimate of their
// size in bytes. When a new image would not fit, the oldest entries go first: oldest by
// insertion, or (with useLRU) by last use.
//
// Every operation takes the cache's own lock, so the export thread may read and fill the
// cache while the main thread clears it. Images are shared and immutable: one handed out
// stays valid after the cache lets go of it.
#pragma once

#include "platform/graphics/Image.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

class MemImageCache {
  public:
    explicit MemImageCache(int32_t capacityBytes); // initWithCapacity:

    // nullptr on a miss. With useLRU a hit makes the key the most recently used.
    plat::ImageRef getImage(const std::string& key);
    // Stores the image unless the key is present (the stored image then stays). An image
    // bigger than the whole limit empties the cache and is stored anyway. nullptr is ignored.
    void addImage(plat::ImageRef image, const std::string& key);
    // Evicts the oldest entries until `bytes` more fit within the limit (or nothing is left).
    void ensureMemoryCapacity(int32_t bytes);
    // 4 bytes per point of the image's area (one point is one pixel here).
    static int32_t getImageMemBytes(const plat::Image& image);

    int32_t maxBytesLimit() const;
    void setMaxBytesLimit(int32_t bytes);
    bool useLRU() const;
    void setUseLRU(bool useLRU);

    void clearAll();
    // Evicts the oldest entry and lowers the limit to what is left.
    void removeLastObjectAndSetMemoryBarrier();

    int64_t currentBytes() const;
    size_t count() const;

  private:
    struct Entry {
        plat::ImageRef image;
        int32_t bytes;
        std::list<std::string>::iterator position;
    };

    void evictOldestLocked();
    void ensureMemoryCapacityLocked(int64_t bytes);

    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> images_;
    std::list<std::string> keys_; // newest (or most recently used) first
    int32_t maxBytesLimit_;
    int64_t currentBytes_ = 0;
    bool useLRU_ = false;
};
