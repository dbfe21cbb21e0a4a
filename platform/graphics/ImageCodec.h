#pragma once
// Reading and writing image files: decoding PNG with SDL2_image (whole pictures) or
// libpng (pictures from outside, to the size they are shown at), JPEG with libjpeg-turbo,
// JPEG encoding with libjpeg-turbo, PNG encoding with libdeflate (fast rather than small).
//
// Gives: PNG and JPEG (found by their signatures), decoded into premultiplied RGBA; safe
// to call from any thread at once. A missing, unreadable or corrupt file, any other format,
// and a picture whose header claims more than 4096x4096 pixels (or 8192 a side) are refused,
// before decoding, with an ImageError naming the file. CMYK and YCCK JPEGs come out in
// their colours (Adobe's inverted inks when its marker says so). A picture decoded into a
// box never holds more pixels than the box, and a progressive JPEG may take at most
// kBoxedDecodeWorkingMemory besides. JPEG quality runs 0..1 as the platform's JPEG
// representation takes it; JPEG has no alpha, so a translucent image comes out as if drawn
// over black. PNG output keeps alpha (straight, 8 bits a channel).
// Leaves out: other formats, EXIF orientation, embedded colour profiles, progressive output.
#include "platform/foundation/FileContents.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageBox.h"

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

// What a picture's header claims, checked as decoding checks it.
struct ImageHeader {
    const char* format = nullptr; // "PNG" or "JPG"
    int width = 0, height = 0;
};

// A progressive JPEG decoded into a box may take this much for its coefficients.
inline constexpr size_t kBoxedDecodeWorkingMemory = size_t(32) << 20;

ImageRef decodeImageFile(const std::string& path);
// description names the data in errors (a URL, "photo").
ImageRef decodeImageData(const void* data, size_t size, const std::string& description);
// The picture as `box` shows it (scaled down or cropped), decoded a row at a time so that
// it never exists at a larger size: for pictures from outside.
ImageRef decodeImageData(const void* data, size_t size, const std::string& description, const ImageBox& box);
// The format and size of the picture, without decoding it; throws ImageError as decoding
// would for data that is no PNG or JPEG, has no size or claims too many pixels.
ImageHeader checkImageHeader(const void* data, size_t size, const std::string& description);

// quality 0..1 (values outside are clamped); throws ImageError for an empty image.
std::vector<uint8_t> encodeJpeg(const Image& image, double quality);
std::vector<uint8_t> encodePng(const Image& image);

// Writes the encoded image to a temporary file beside path, then renames it over path, so
// a failure never leaves a half-written file in its place (writeFileAtomically; frames made
// again at every use are written as Durability::Scratch).
void writePngFile(const Image& image, const std::string& path, Durability durability = Durability::Flushed);
void writeJpegFile(const Image& image, const std::string& path, double quality,
                   Durability durability = Durability::Flushed);

} // namespace plat
