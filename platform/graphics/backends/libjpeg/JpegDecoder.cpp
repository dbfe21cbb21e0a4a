#include "platform/graphics/backends/libjpeg/JpegDecoder.h"

#include "platform/graphics/FittedImageBuilder.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat::libjpeg {
namespace {

// libjpeg reports errors through error_exit, which must not return: it jumps back to the
// setjmp of the phase that called libjpeg. Those functions hold no object with a
// destructor, so the jump skips nothing; everything with a destructor lives in decode().
struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "corrupt JPEG data";
};

void jumpOnError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (damaged data libjpeg can read past) are not failures.
void ignoreMessage(j_common_ptr, int) {}

struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    bool created = false;
    ~Decompressor() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

bool start(Decompressor* d, const unsigned char* data, size_t size, size_t workingMemory) {
    if (setjmp(d->errors.jump)) return false;
    d->info.err = jpeg_std_error(&d->errors.manager);
    d->errors.manager.error_exit = jumpOnError;
    d->errors.manager.emit_message = ignoreMessage;
    jpeg_create_decompress(&d->info);
    d->created = true;
    if (workingMemory) d->info.mem->max_memory_to_use = long(std::min<size_t>(workingMemory, 1ul << 40));
    jpeg_mem_src(&d->info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d->info, TRUE);
    return true;
}

bool startDecompress(Decompressor* d) {
    if (setjmp(d->errors.jump)) return false;
    jpeg_start_decompress(&d->info);
    return true;
}

// Reads `rows` scanlines, turns each into straight RGBA and hands it on.
bool readRows(Decompressor* d, unsigned char* row, JDIMENSION rows, bool cmyk, bool inverted,
              FittedImageBuilder* builder) {
    if (setjmp(d->errors.jump)) return false;
    const JDIMENSION width = d->info.output_width;
    while (d->info.output_scanline < rows) {
        const JDIMENSION y = d->info.output_scanline;
        JSAMPROW rowPointer = row;
        if (jpeg_read_scanlines(&d->info, &rowPointer, 1) != 1) return false;
        if (cmyk) {
            for (unsigned char* p = row; p < row + size_t(width) * 4; p += 4) {
                // RGB = (1 - C)(1 - K); Adobe's inverted inks already are 1 - C and 1 - K.
                const unsigned k = inverted ? p[3] : 255u - p[3];
                for (int c = 0; c < 3; ++c) {
                    const unsigned ink = inverted ? p[c] : 255u - p[c];
                    p[c] = static_cast<unsigned char>((ink * k + 127) / 255);
                }
                p[3] = 255;
            }
        }
        builder->addRow(int(y), row);
    }
    if (rows == d->info.output_height) jpeg_finish_decompress(&d->info);
    return true;
}

[[noreturn]] void fail(const Decompressor& d, size_t workingMemory) {
    // Over the limit libjpeg would spill the coefficients to a file, which it does not have.
    if (d.errors.manager.msg_code == JERR_NO_BACKING_STORE)
        throw std::runtime_error("needs more than the " + std::to_string(workingMemory >> 20) +
                                 " MiB of working memory allowed");
    throw std::runtime_error(d.errors.message);
}

// The smallest DCT scaling (n/8) that still gives at least `size`, so the rest is averaged.
int scaleEighths(JDIMENSION width, JDIMENSION height, PixelSize size) {
    for (int n = 1; n < 8; ++n)
        if ((width * JDIMENSION(n) + 7) / 8 >= JDIMENSION(size.width) &&
            (height * JDIMENSION(n) + 7) / 8 >= JDIMENSION(size.height))
            return n;
    return 8;
}

} // namespace

Image decode(const void* data, size_t size, const ImageBox& box, size_t workingMemory) {
    Decompressor d;
    if (!start(&d, static_cast<const unsigned char*>(data), size, workingMemory)) fail(d, workingMemory);
    // The caller checks the real limit.
    if (d.info.image_width > (1u << 15) || d.info.image_height > (1u << 15))
        throw std::runtime_error("picture too large");
    const PixelSize shown = fittedSize(int(d.info.image_width), int(d.info.image_height), box);
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    if (box.fit == ImageFit::ScaleDown) {
        d.info.scale_num = unsigned(scaleEighths(d.info.image_width, d.info.image_height, shown));
        d.info.scale_denom = 8;
    }
    if (!startDecompress(&d)) fail(d, workingMemory);
    if (d.info.output_components != 4) throw std::runtime_error("unsupported JPEG colour space");

    FittedImageBuilder builder(int(d.info.output_width), int(d.info.output_height), shown, box.fit);
    std::vector<unsigned char> row(size_t(d.info.output_width) * 4);
    const JDIMENSION rows = JDIMENSION(builder.rowsNeeded());
    if (!readRows(&d, row.data(), rows, cmyk, d.info.saw_Adobe_marker, &builder)) fail(d, workingMemory);
    return builder.finish();
}

} // namespace plat::libjpeg
