#pragma once
// CPU images: RGBA, 8 bits a channel, premultiplied alpha, rows top to bottom.
// Immutable once shared (ImageRef), so decoded images may be used on any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class Image {
public:
    Image(int width, int height); // fully transparent
    int width() const { return width_; }
    int height() const { return height_; }
    // Pixel (x, y) is pixels()[y * width() + x], bytes R, G, B, A in memory order.
    const uint32_t* pixels() const { return pixels_.data(); }
    uint32_t* mutablePixels() { return pixels_.data(); }
    size_t byteCount() const { return pixels_.size() * sizeof(uint32_t); }

private:
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;
};

using ImageRef = std::shared_ptr<const Image>;

} // namespace plat
