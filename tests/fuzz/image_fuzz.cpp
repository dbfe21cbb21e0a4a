// Images as the decoder receives them: any bytes either decode into a picture of a size the
// decoder allows or are refused with an ImageError.
#include "platform/graphics/ImageCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const plat::ImageRef image = plat::decodeImageData(data, size, "fuzz");
        if (image->width() > 8192 || image->height() > 8192) __builtin_trap();
    } catch (const plat::ImageError&) {
    }
    return 0;
}
