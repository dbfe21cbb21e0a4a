#pragma once
// libpng backend: decodes PNG data a row at a time straight into the image its box shows,
// so a large picture never exists at its full size.
//
// Gives: every colour type and bit depth, interlaced or not; palettes, grey and
// transparency chunks turned into RGBA, 16-bit channels cut to 8. The whole file is read
// up to its end chunk with its checksums checked; data that ends early, or whose chunks
// claim to reach past its end, is refused (the latter before libpng sees it). Memory
// besides the image made (see FittedImageBuilder): one row of the picture and libpng's own
// state, at most 1 MiB for an ancillary chunk. Safe from several threads at once (each call
// has its own state).
// Leaves out: gamma and colour profiles (all sRGB), animation (an APNG shows its default
// image), text and other ancillary chunks.
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageBox.h"

#include <cstddef>

namespace plat::libpng {

// Throws std::runtime_error with libpng's reason.
Image decode(const void* data, size_t size, const ImageBox& box);

} // namespace plat::libpng
