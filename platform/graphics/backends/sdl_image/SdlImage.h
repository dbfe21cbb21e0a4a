#pragma once
// SDL2_image backend: decodes image data into premultiplied RGBA and encodes PNG.
//
// Implements: PNG or JPEG by their own loaders when the caller names the type, otherwise
// every format this SDL2_image build reads (signature first), colour keys and palettes turned into alpha, PNG
// output through IMG_SavePNG_RW, and truncated PNG data refused before SDL2_image sees it (its PNG reader
// does not notice the end of the data). Safe from several threads at once: the codec libraries are
// initialised once up front, and each call works on its own surfaces. Does not: read animation frames,
// metadata or colour profiles; failures carry SDL's reason only (the caller adds the file name).
#include "platform/graphics/Image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::sdl_image {

// typeHint: "PNG" or "JPG" for that loader alone; otherwise SDL2_image's own type name or
// nullptr, which lets the data's signature choose.
// Throws std::runtime_error with SDL's reason.
Image decode(const void* data, size_t size, const char* typeHint);

// Throws std::runtime_error with SDL's reason.
std::vector<uint8_t> encodePng(const Image& image);

} // namespace plat::sdl_image
