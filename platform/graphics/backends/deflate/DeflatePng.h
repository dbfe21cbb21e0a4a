#pragma once
// libdeflate backend: PNG encoding, tuned for speed over size, since a headless run writes a
// frame every 0.1 s of virtual time.
//
// Gives: 8-bit PNG, straight alpha (un-premultiplied from the image), RGB when every pixel
// is opaque (a quarter less to compress) and RGBA otherwise; one fixed row filter (Up) and
// libdeflate's fastest level, which compresses a photographic screen about three times as
// fast as zlib's level 1, into smaller files. The same image gives the same bytes. Safe from
// several threads at once (one compressor per call).
// Leaves out: decoding (SDL2_image does), palettes and grey images, metadata chunks (no
// gamma, colour profile or text), interlacing.
#include "platform/graphics/Image.h"

#include <cstdint>
#include <vector>

namespace plat::deflate {

// Throws std::runtime_error with the reason.
std::vector<uint8_t> encodePng(const Image& image);

} // namespace plat::deflate
