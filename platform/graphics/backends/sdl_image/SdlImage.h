#pragma once
// SDL2_image backend: decodes whole PNG pictures into premultiplied RGBA.
//
// Gives: PNG only, by its own loader, colour keys and palettes turned into alpha, and
// truncated data refused before SDL2_image sees it (its PNG reader does not notice the end
// of the data). Safe from several threads at once: the codec library is initialised once
// up front, and each call works on its own surfaces.
// Leaves out: every other format SDL2_image knows (JPEG is libjpeg's: SDL2_image hands a
// CMYK picture's inks over as red, green, blue and alpha), decoding to a smaller size
// (libpng's backend does), encoding (libdeflate writes PNG, libjpeg-turbo JPEG), animation
// frames, metadata and colour profiles; failures carry SDL's reason only (the caller adds
// the file name).
#include "platform/graphics/Image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::sdl_image {

// Throws std::runtime_error with SDL's reason (also for data that is no PNG).
Image decodePng(const void* data, size_t size);

} // namespace plat::sdl_image
