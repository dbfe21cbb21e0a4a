#include "platform/graphics/ImageCodec.h"

#include "platform/graphics/backends/sdl_image/SdlImage.h"
#include "platform/graphics/backends/spng/SpngPng.h"
#include "platform/graphics/backends/turbojpeg/TurboJpeg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

std::vector<uint8_t> readFile(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) fail(path, "read", describeError(errno));
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    if (std::ferror(file.get())) fail(path, "read", describeError(errno));
    return bytes;
}

// The lower-case extension of the last path component, or "".
std::string extensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// The platform's JPEG quality runs 0..1; libjpeg-turbo's runs 1..100.
int jpegQuality(double quality) {
    if (!(quality > 0.0)) return 1; // also NaN
    return std::max(1, int(std::lround(std::min(quality, 1.0) * 100.0)));
}

void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) fail(path, "write", describeError(errno));
    int error = ::fchmod(fd, 0644) == 0 ? 0 : errno; // mkstemp makes the file private
    for (size_t written = 0; !error && written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n >= 0)
            written += size_t(n);
        else if (errno != EINTR)
            error = errno;
    }
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (!error) return;
    ::unlink(temporary.c_str());
    fail(path, "write", describeError(error));
}

} // namespace

ImageRef decodeImageFile(const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    return decodeImageData(bytes.data(), bytes.size(), path);
}

ImageRef decodeImageData(const void* data, size_t size, const std::string& description) {
    if (size == 0) fail(description, "decode", "no image data");
    const std::string hint = extensionOf(description);
    try {
        return std::make_shared<const Image>(
            sdl_image::decode(data, size, hint.empty() ? nullptr : hint.c_str()));
    } catch (const std::bad_alloc&) {
        fail(description, "decode", "too large to hold in memory");
    } catch (const std::exception& e) {
        fail(description, "decode", e.what());
    }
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
        return spng::encodePng(image);
    } catch (const std::runtime_error& e) {
        throw ImageError("", std::string("cannot encode PNG: ") + e.what());
    }
}

void writePngFile(const Image& image, const std::string& path) {
    try {
        writeFileAtomically(path, encodePng(image));
    } catch (const ImageError& e) {
        if (!e.path().empty()) throw;
        fail(path, "write", e.what());
    }
}

void writeJpegFile(const Image& image, const std::string& path, double quality) {
    try {
        writeFileAtomically(path, encodeJpeg(image, quality));
    } catch (const ImageError& e) {
        if (!e.path().empty()) throw;
        fail(path, "write", e.what());
    }
}

} // namespace plat
