#include "platform/graphics/ImageCodec.h"

#include "platform/foundation/FileContents.h"

#include "platform/graphics/backends/deflate/DeflatePng.h"
#include "platform/graphics/backends/libjpeg/JpegDecoder.h"
#include "platform/graphics/backends/libpng/PngDecoder.h"
#include "platform/graphics/backends/sdl_image/SdlImage.h"
#include "platform/graphics/backends/turbojpeg/TurboJpeg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace plat {
namespace {

[[noreturn]] void fail(const std::string& path, const char* action, const std::string& reason) {
    throw ImageError(path, std::string("cannot ") + action + " image \"" + path + "\": " + reason);
}

// strerror is not safe on several threads at once; this is.
std::string describeError(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// An image file: from the bundle (which may be made of links) or written by the program.
// Anything larger than this holds more than the decoder would take.
constexpr size_t kLargestImageFile = size_t(64) << 20;

std::string readImageFile(const std::string& path) {
    int error = 0;
    std::optional<std::string> bytes = readRegularFile(path, kLargestImageFile, &error, Links::Followed);
    if (!bytes)
        fail(path, "read",
             error == EFBIG ? describeReadFault(error, kLargestImageFile) : describeError(error));
    return std::move(*bytes);
}

// The platform's JPEG quality runs 0..1; libjpeg-turbo's runs 1..100.
int jpegQuality(double quality) {
    if (!(quality > 0.0)) return 1; // also NaN
    return std::max(1, int(std::lround(std::min(quality, 1.0) * 100.0)));
}

// Images are written whole, readable by everyone as the platform writes them.
void writeImageFile(const std::string& path, const std::vector<uint8_t>& bytes, Durability durability) {
    int error = 0;
    if (!writeFileAtomically(path,
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                             nullptr, FileAccess::EveryoneReads, &error, durability))
        fail(path, "write", describeError(error));
}

// What the decoder takes: the bundle holds only PNG and JPEG, and a picture from outside
// is refused from its header before its pixels would cost more than 64 MiB.
constexpr uint32_t kLargestSide = 8192;
constexpr uint64_t kMostPixels = 4096 * 4096;

uint32_t bigEndian(const uint8_t* p, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | p[i];
    return value;
}

struct Header {
    const char* type = nullptr; // SDL2_image's name for the format
    uint32_t width = 0, height = 0;
};

// The format and size a PNG's IHDR or a JPEG's frame header gives; type stays null for
// anything else.
Header readHeader(const uint8_t* data, size_t size) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Header header;
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
        header.type = "PNG";
        if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
            header.width = bigEndian(data + 16, 4);
            header.height = bigEndian(data + 20, 4);
        }
        return header;
    }
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return header;
    header.type = "JPG";
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) break;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length follows
            at += 2;
            continue;
        }
        const size_t length = bigEndian(data + at + 2, 2);
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 <= size) {
                header.height = bigEndian(data + at + 5, 2);
                header.width = bigEndian(data + at + 7, 2);
            }
            break;
        }
        if (marker == 0xD9 || marker == 0xDA || length < 2) break; // no frame before the pixels
        at += 2 + length;
    }
    return header;
}

} // namespace

ImageRef decodeImageFile(const std::string& path) {
    const std::string bytes = readImageFile(path);
    return decodeImageData(bytes.data(), bytes.size(), path);
}

ImageHeader checkImageHeader(const void* data, size_t size, const std::string& description) {
    if (size == 0) fail(description, "decode", "no image data");
    const Header header = readHeader(static_cast<const uint8_t*>(data), size);
    if (!header.type) fail(description, "decode", "not a PNG or JPEG image");
    if (header.width == 0 || header.height == 0)
        fail(description, "decode", std::string("no size in its ") + header.type + " header");
    if (header.width > kLargestSide || header.height > kLargestSide ||
        uint64_t(header.width) * header.height > kMostPixels)
        fail(description, "decode",
             std::to_string(header.width) + "x" + std::to_string(header.height) +
                 " pixels is more than the " + std::to_string(kMostPixels) + " (and " +
                 std::to_string(kLargestSide) + " a side) allowed");
    return {header.type, int(header.width), int(header.height)};
}

namespace {

// box: none for the whole picture.
ImageRef decode(const void* data, size_t size, const std::string& description, const ImageBox* box) {
    const ImageHeader header = checkImageHeader(data, size, description);
    const bool png = std::strcmp(header.format, "PNG") == 0;
    try {
        if (!box && png) return std::make_shared<const Image>(sdl_image::decodePng(data, size));
        if (png) return std::make_shared<const Image>(libpng::decode(data, size, *box));
        const ImageBox whole{header.width, header.height};
        return std::make_shared<const Image>(
            libjpeg::decode(data, size, box ? *box : whole, box ? kBoxedDecodeWorkingMemory : 0));
    } catch (const std::bad_alloc&) {
        fail(description, "decode", "too large to hold in memory");
    } catch (const std::exception& e) {
        fail(description, "decode", e.what());
    }
}

} // namespace

ImageRef decodeImageData(const void* data, size_t size, const std::string& description) {
    return decode(data, size, description, nullptr);
}

ImageRef decodeImageData(const void* data, size_t size, const std::string& description, const ImageBox& box) {
    return decode(data, size, description, &box);
}

std::vector<uint8_t> encodeJpeg(const Image& image, double quality) {
    if (image.isEmpty()) throw ImageError("", "cannot encode an empty image as JPEG");
    try {
        return turbojpeg::encodeJpeg(image, jpegQuality(quality));
    } catch (const std::runtime_error& e) {
        throw ImageError("", std::string("cannot encode JPEG: ") + e.what());
    }
}

std::vector<uint8_t> encodePng(const Image& image) {
    if (image.isEmpty()) throw ImageError("", "cannot encode an empty image as PNG");
    try {
        return deflate::encodePng(image);
    } catch (const std::runtime_error& e) {
        throw ImageError("", std::string("cannot encode PNG: ") + e.what());
    }
}

void writePngFile(const Image& image, const std::string& path, Durability durability) {
    try {
        writeImageFile(path, encodePng(image), durability);
    } catch (const ImageError& e) {
        if (!e.path().empty()) throw;
        fail(path, "write", e.what());
    }
}

void writeJpegFile(const Image& image, const std::string& path, double quality, Durability durability) {
    try {
        writeImageFile(path, encodeJpeg(image, quality), durability);
    } catch (const ImageError& e) {
        if (!e.path().empty()) throw;
        fail(path, "write", e.what());
    }
}

} // namespace plat
