#pragma once
// Reading and writing image files: decoding with SDL2_image, JPEG encoding with
// libjpeg-turbo, PNG encoding with libdeflate (fast rather than small).
//
// Gives: PNG and JPEG (found by their signatures), decoded into premultiplied RGBA; safe
// to call from any thread at once. A missing, unreadable or corrupt file, any other format,
// and a picture whose header claims more than 4096x4096 pixels (or 8192 a side) are refused,
// before decoding, with an ImageError naming the file. JPEG quality runs 0..1 as the
// platform's JPEG representation takes it; JPEG has no alpha, so a translucent image comes
// out as if drawn over black. PNG output keeps alpha (straight, 8 bits a channel).
// Leaves out: other formats, EXIF orientation, embedded colour profiles, progressive output.
#include "platform/graphics/Image.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {

class ImageError : public std::runtime_error {
  public:
    ImageError(std::string path, const std::string& message)
        : std::runtime_error(message), path_(std::move(path)) {}
    // The file (or, for data in memory, the description) the failure is about.
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

ImageRef decodeImageFile(const std::string& path);
// description names the data in errors (a URL, "photo").
ImageRef decodeImageData(const void* data, size_t size, const std::string& description);

// quality 0..1 (values outside are clamped); throws ImageError for an empty image.
std::vector<uint8_t> encodeJpeg(const Image& image, double quality);
std::vector<uint8_t> encodePng(const Image& image);

// Writes the encoded image to a temporary file beside path, then renames it over path, so
// a failure never leaves a half-written file in its place.
void writePngFile(const Image& image, const std::string& path);
void writeJpegFile(const Image& image, const std::string& path, double quality);

} // namespace plat
