#include "animation/MemImageCache.h"

#include <algorithm>
#include <limits>

MemImageCache::MemImageCache(int32_t capacityBytes) : maxBytesLimit_(capacityBytes) {
    images_.reserve(500);
}

plat::ImageRef MemImageCache::getImage(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = images_.find(key);
    if (found == images_.end()) return nullptr;
    if (useLRU_) keys_.splice(keys_.begin(), keys_, found->second.position);
    return found->second.image;
}

void MemImageCache::addImage(plat::ImageRef image, const std::string& key) {
    if (!image) return;
    std::lock_guard lock(mutex_);
    if (images_.contains(key)) return;
    int32_t bytes = getImageMemBytes(*image);
    // Room is made before the image goes in, so it is never evicted by its own insertion.
    ensureMemoryCapacityLocked(bytes);
    keys_.push_front(key);
    images_.emplace(key, Entry{std::move(image), bytes, keys_.begin()});
    currentBytes_ += bytes;
}

void MemImageCache::ensureMemoryCapacity(int32_t bytes) {
    std::lock_guard lock(mutex_);
    ensureMemoryCapacityLocked(bytes);
}

void MemImageCache::ensureMemoryCapacityLocked(int64_t bytes) {
    while (currentBytes_ + bytes > maxBytesLimit_ && !keys_.empty())
        evictOldestLocked();
}

void MemImageCache::evictOldestLocked() {
    auto found = images_.find(keys_.back());
    currentBytes_ -= found->second.bytes;
    images_.erase(found);
    keys_.pop_back();
}

int32_t MemImageCache::getImageMemBytes(const plat::Image& image) {
    int64_t bytes = int64_t(image.width()) * int64_t(image.height()) * 4;
    return int32_t(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
}

int32_t MemImageCache::maxBytesLimit() const {
    std::lock_guard lock(mutex_);
    return maxBytesLimit_;
}

void MemImageCache::setMaxBytesLimit(int32_t bytes) {
    std::lock_guard lock(mutex_);
    maxBytesLimit_ = bytes;
}

bool MemImageCache::useLRU() const {
    std::lock_guard lock(mutex_);
    return useLRU_;
}

void MemImageCache::setUseLRU(bool useLRU) {
    std::lock_guard lock(mutex_);
    useLRU_ = useLRU;
}

void MemImageCache::clearAll() {
    std::lock_guard lock(mutex_);
    images_.clear();
    keys_.clear();
    // The byte count goes with the images; a stale count would leave room for about one image.
    currentBytes_ = 0;
}

void MemImageCache::removeLastObjectAndSetMemoryBarrier() {
    std::lock_guard lock(mutex_);
    if (!keys_.empty()) evictOldestLocked();
    maxBytesLimit_ = int32_t(currentBytes_);
}

int64_t MemImageCache::currentBytes() const {
    std::lock_guard lock(mutex_);
    return currentBytes_;
}

size_t MemImageCache::count() const {
    std::lock_guard lock(mutex_);
    return images_.size();
}
