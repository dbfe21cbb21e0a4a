#pragma once
// Integer pixel arithmetic shared by drawing and the codecs.
//
// Gives: rounded division by 255, per-channel scaling, source-over blending, mixing,
// premultiplying and un-premultiplying of 32-bit pixels, two channels travelling in each 32-bit word
// (0x00FF00FF lanes), so a whole pixel costs two multiplications. Leaves out: colour spaces and gamma,
// floating point, vector instructions.
#include "platform/graphics/Image.h"

#include <cstdint>

namespace plat::pixelmath {

inline constexpr uint32_t kLanes = 0x00FF00FFu;

// round(value / 255) for value in 0..65535 - 128, without a division.
constexpr uint32_t div255(uint32_t value) {
    value += 128;
    return (value + (value >> 8)) >> 8;
}

// Every channel of the pixel times factor / 255 (factor 0..255), rounded to nearest.
constexpr uint32_t scale(uint32_t pixel, uint32_t factor) {
    uint32_t lo = (pixel & kLanes) * factor + 0x00800080u;
    lo = ((lo + ((lo >> 8) & kLanes)) >> 8) & kLanes;
    uint32_t hi = ((pixel >> 8) & kLanes) * factor + 0x00800080u;
    hi = (hi + ((hi >> 8) & kLanes)) & ~kLanes;
    return lo | hi;
}

// Source over destination for premultiplied pixels.
constexpr uint32_t over(uint32_t source, uint32_t destination) {
    return source + scale(destination, 255u - pixelAlpha(source));
}

// a + (b - a) x weight / 256, channel by channel (weight 0..256), rounded to nearest.
constexpr uint32_t lerp(uint32_t a, uint32_t b, uint32_t weight) {
    uint32_t keep = 256u - weight;
    uint32_t lo = (((a & kLanes) * keep + (b & kLanes) * weight + 0x00800080u) >> 8) & kLanes;
    uint32_t hi = (((a >> 8) & kLanes) * keep + ((b >> 8) & kLanes) * weight + 0x00800080u) & ~kLanes;
    return lo | hi;
}

constexpr uint32_t premultiply(Rgba straight) {
    uint32_t a = straight.a;
    return packPixel({uint8_t(div255(straight.r * a)), uint8_t(div255(straight.g * a)),
                      uint8_t(div255(straight.b * a)), straight.a});
}

// Inverse of premultiply: premultiply(unpremultiply(p)) == p for every valid pixel.
constexpr Rgba unpremultiply(uint32_t pixel) {
    Rgba c = unpackPixel(pixel);
    if (c.a == 0) return {};
    if (c.a == 255) return c;
    auto channel = [a = uint32_t(c.a)](uint8_t v) {
        uint32_t straight = (v * 255u + a / 2) / a;
        return uint8_t(straight > 255 ? 255 : straight);
    };
    return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

} // namespace plat::pixelmath
