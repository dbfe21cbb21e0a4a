// Images as the decoder receives them: any bytes either decode into a picture of a size the
// decoder allows or are refused with an ImageError, whole and decoded into a box (scaled
// down or cropped), where the picture never comes out larger than the box.
#include "platform/graphics/ImageCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const plat::ImageRef image = plat::decodeImageData(data, size, "fuzz");
        if (image->width() > 8192 || image->height() > 8192) __builtin_trap();
    } catch (const plat::ImageError&) {
    }
    // The box's size and fit come from the first byte, so both fits meet every input.
    const int side = size ? 1 + data[0] % 64 : 1;
    const plat::ImageBox box{side, 1 + side / 2,
                             size && (data[0] & 0x80) ? plat::ImageFit::CropTopLeft
                                                      : plat::ImageFit::ScaleDown};
    try {
        const plat::ImageRef image = plat::decodeImageData(data, size, "fuzz", box);
        if (image->width() > box.width || image->height() > box.height || image->isEmpty()) __builtin_trap();
    } catch (const plat::ImageError&) {
    }
    return 0;
}
