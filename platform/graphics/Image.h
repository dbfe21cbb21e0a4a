#pragma once
// CPU images: RGBA, 8 bits a channel, premultiplied alpha, rows top to bottom.
// Immutable once shared (ImageRef), so decoded images may be used on any thread.
//
// Gives: the pixel buffer, pixel packing helpers and integer pixel rectangles.
// Leaves out: a point scale factor (one point is one pixel), colour spaces (all sRGB),
// orientation metadata and any other pixel format.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// Bit position of each channel in a pixel value, so that the bytes lie R, G, B, A in memory.
inline constexpr bool kLittleEndianPixels = std::endian::native == std::endian::little;
inline constexpr int kRedShift = kLittleEndianPixels ? 0 : 24;
inline constexpr int kGreenShift = kLittleEndianPixels ? 8 : 16;
inline constexpr int kBlueShift = kLittleEndianPixels ? 16 : 8;
inline constexpr int kAlphaShift = kLittleEndianPixels ? 24 : 0;

// One pixel's channels; in an image the colour channels are premultiplied by alpha.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

constexpr uint32_t packPixel(Rgba c) {
    return uint32_t(c.r) << kRedShift | uint32_t(c.g) << kGreenShift | uint32_t(c.b) << kBlueShift |
           uint32_t(c.a) << kAlphaShift;
}

constexpr Rgba unpackPixel(uint32_t p) {
    return {uint8_t(p >> kRedShift), uint8_t(p >> kGreenShift), uint8_t(p >> kBlueShift),
            uint8_t(p >> kAlphaShift)};
}

constexpr uint8_t pixelAlpha(uint32_t p) {
    return uint8_t(p >> kAlphaShift);
}

// The pixel for a colour given as straight (not premultiplied) components in 0..1, the way
// colours are written down; components outside 0..1 are clamped.
uint32_t premultipliedPixel(double red, double green, double blue, double alpha);

// A rectangle of whole pixels; x and y may be negative (partly outside an image).
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    PixelRect intersection(const PixelRect& o) const {
        int left = std::max(x, o.x), top = std::max(y, o.y);
        int right = std::min(x + width, o.x + o.width), bottom = std::min(y + height, o.y + o.height);
        if (right <= left || bottom <= top) return {left, top, 0, 0};
        return {left, top, right - left, bottom - top};
    }
};

class Image {
  public:
    Image(int width, int height); // fully transparent; a negative size throws std::invalid_argument
    int width() const { return width_; }
    int height() const { return height_; }
    PixelRect bounds() const { return {0, 0, width_, height_}; }
    bool isEmpty() const { return width_ == 0 || height_ == 0; }
    // Pixel (x, y) is pixels()[y * width() + x], bytes R, G, B, A in memory order.
    const uint32_t* pixels() const { return pixels_.data(); }
    uint32_t* mutablePixels() { return pixels_.data(); }
    size_t byteCount() const { return pixels_.size() * sizeof(uint32_t); }
    uint32_t pixel(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
    Rgba rgba(int x, int y) const { return unpackPixel(pixel(x, y)); }

  private:
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;
};

using ImageRef = std::shared_ptr<const Image>;

} // namespace plat
