#pragma once
// libjpeg-turbo backend: JPEG encoding through the TurboJPEG API.
//
// Gives: baseline JPEG, 4:2:0 chroma subsampling, quality 1..100; the alpha byte is
// ignored, so premultiplied pixels come out as if drawn over black. Thread-safe (one
// compressor per call).
// Leaves out: decoding (SDL2_image does), progressive or lossless JPEG, metadata (EXIF,
// colour profiles).
#include "platform/graphics/Image.h"

#include <cstdint>
#include <vector>

namespace plat::turbojpeg {

// Throws std::runtime_error with libjpeg-turbo's reason.
std::vector<uint8_t> encodeJpeg(const Image& image, int quality);

} // namespace plat::turbojpeg
