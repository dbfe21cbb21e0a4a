#include "platform/graphics/backends/deflate/DeflatePng.h"

#include "platform/graphics/PixelMath.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace plat::deflate {
namespace {

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourRgb = 2, kColourRgba = 6;
constexpr uint8_t kFilterUp = 2;

void putBigEndian(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

// Makes room for a chunk of `length` bytes at the end of `png`, writes its length and type,
// and returns where its data goes; closeChunk() adds the checksum once the data is there.
size_t openChunk(std::vector<uint8_t>& png, std::string_view type, size_t length) {
    const size_t start = png.size();
    png.resize(start + 12 + length);
    putBigEndian(&png[start], uint32_t(length));
    std::memcpy(&png[start + 4], type.data(), 4);
    return start;
}

void closeChunk(std::vector<uint8_t>& png, size_t start, size_t length) {
    png.resize(start + 12 + length);
    putBigEndian(&png[start + 8 + length], libdeflate_crc32(0, &png[start + 4], 4 + length));
}

bool isOpaque(const Image& image) {
    const uint32_t* p = image.pixels();
    const uint32_t* end = p + size_t(image.width()) * size_t(image.height());
    for (; p != end; ++p)
        if (unpackPixel(*p).a != 255) return false;
    return true;
}

} // namespace

std::vector<uint8_t> encodePng(const Image& image) {
    if (image.isEmpty()) throw std::runtime_error("an empty image has no PNG form");
    const size_t width = size_t(image.width()), height = size_t(image.height());
    const bool opaque = isOpaque(image);
    const size_t channels = opaque ? 3 : 4;
    const size_t stride = 1 + width * channels; // the filter byte, then the row

    // Straight-alpha rows, each with the Up filter applied (the difference from the row
    // above), in one pass and without clearing the buffer first.
    std::unique_ptr<uint8_t[]> rows(new uint8_t[stride * height]);
    std::unique_ptr<uint8_t[]> previous(new uint8_t[width * channels]());
    std::unique_ptr<uint8_t[]> current(new uint8_t[width * channels]);
    for (size_t y = 0; y < height; ++y) {
        const uint32_t* in = image.pixels() + y * width;
        uint8_t* straight = current.get();
        if (opaque) { // the common case, kept free of divisions and branches
            for (size_t x = 0; x < width; ++x, straight += 3) {
                const Rgba c = unpackPixel(in[x]);
                straight[0] = c.r;
                straight[1] = c.g;
                straight[2] = c.b;
            }
        } else {
            for (size_t x = 0; x < width; ++x, straight += 4) {
                const Rgba c = pixelmath::unpremultiply(in[x]);
                straight[0] = c.r;
                straight[1] = c.g;
                straight[2] = c.b;
                straight[3] = c.a;
            }
        }
        uint8_t* out = rows.get() + y * stride;
        out[0] = kFilterUp;
        for (size_t i = 0; i < width * channels; ++i)
            out[1 + i] = uint8_t(current[i] - previous[i]);
        std::swap(current, previous);
    }

    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(1));
    if (!compressor) throw std::runtime_error("cannot make a PNG compressor");
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), stride * height);

    std::vector<uint8_t> png(kSignature, kSignature + sizeof kSignature);
    png.reserve(sizeof kSignature + 25 + 12 + bound + 12);
    const size_t header = openChunk(png, "IHDR", 13);
    putBigEndian(&png[header + 8], uint32_t(width));
    putBigEndian(&png[header + 12], uint32_t(height));
    png[header + 16] = 8; // bits per channel
    png[header + 17] = opaque ? kColourRgb : kColourRgba;
    png[header + 18] = 0; // deflate
    png[header + 19] = 0; // adaptive filtering, one filter byte a row
    png[header + 20] = 0; // not interlaced
    closeChunk(png, header, 13);

    const size_t data = openChunk(png, "IDAT", bound);
    const size_t length =
        libdeflate_zlib_compress(compressor.get(), rows.get(), stride * height, &png[data + 8], bound);
    if (length == 0) throw std::runtime_error("PNG compression failed");
    putBigEndian(&png[data], uint32_t(length));
    closeChunk(png, data, length);

    closeChunk(png, openChunk(png, "IEND", 0), 0);
    return png;
}

} // namespace plat::deflate
