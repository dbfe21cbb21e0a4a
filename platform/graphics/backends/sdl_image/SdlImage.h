#pragma once
// SDL2_image backend: decodes image data into premultiplied RGBA.
//
// Gives: PNG and JPEG only, each by its own loader, colour keys and palettes turned into
// alpha, and truncated PNG data refused before SDL2_image sees it (its PNG reader does not
// notice the end of the data). Safe from several threads at once: the codec libraries are
// initialised once up front, and each call works on its own surfaces.
// Leaves out: every other format SDL2_image knows, encoding (libdeflate writes PNG,
// libjpeg-turbo JPEG), animation frames, metadata and colour profiles; failures carry
// SDL's reason only (the caller adds the file name).
#include "platform/graphics/Image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::sdl_image {

// typeHint: "PNG" or "JPG" for that loader alone; otherwise SDL2_image's own type name or
// nullptr, which lets the data's signature choose.
// Throws std::runtime_error with SDL's reason.
Image decode(const void* data, size_t size, const char* typeHint);

} // namespace plat::sdl_image
