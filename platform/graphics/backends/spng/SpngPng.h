#pragma once
// libspng backend: PNG encoding, tuned for speed over size, since a headless run writes a
// frame every 0.1 s of virtual time.
//
// Gives: 8-bit RGBA PNG (straight alpha, un-premultiplied from the image) with zlib level 1
// and one fixed row filter (Up), which costs a small part of what libpng's default search
// of every filter at level 6 does, for files about a third larger. Safe from several threads
// at once (one encoder per call).
// Leaves out: decoding (SDL2_image does), palettes and grey images, metadata chunks (no
// gamma, colour profile or text), interlacing.
#include "platform/graphics/Image.h"

#include <cstdint>
#include <vector>

namespace plat::spng {

// Throws std::runtime_error with libspng's reason.
std::vector<uint8_t> encodePng(const Image& image);

} // namespace plat::spng
