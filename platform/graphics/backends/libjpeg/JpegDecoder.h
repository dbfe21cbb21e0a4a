#pragma once
// libjpeg(-turbo) backend: decodes JPEG data a scanline at a time straight into the image
// its box shows. A picture to be scaled down is first reduced in the decoder itself (its
// DCT scaling, down to 1/8), the rest by FittedImageBuilder; a crop stops reading at the
// last row it needs.
//
// Gives: greyscale, YCbCr, RGB, CMYK and YCCK pictures, baseline and progressive. CMYK
// comes out of libjpeg as the file stores it; a file with Adobe's marker (APP14) stores
// its inks inverted, as Adobe's programs write them, one without stores them plainly, and
// both are turned into RGB with the simple formula (no colour profile). Damaged data that
// libjpeg only warns about decodes as far as it goes, as other viewers show it. Safe from
// several threads at once.
// Leaves out: EXIF orientation, colour profiles, arithmetic-coded files where libjpeg
// lacks them, 12-bit samples.
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageBox.h"

#include <cstddef>

namespace plat::libjpeg {

// workingMemory: bytes libjpeg may take for the coefficients of a progressive or
// multi-scan picture (0: no limit); a picture that needs more is refused.
// Throws std::runtime_error with libjpeg's reason.
Image decode(const void* data, size_t size, const ImageBox& box, size_t workingMemory);

} // namespace plat::libjpeg
