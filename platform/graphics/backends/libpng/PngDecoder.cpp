#include "platform/graphics/backends/libpng/PngDecoder.h"

#include "platform/graphics/FittedImageBuilder.h"
#include "platform/graphics/PngChunks.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace plat::libpng {
namespace {

// libpng reports errors by longjmp. The functions that call into it (readInfo, readRows)
// hold no object with a destructor, so a jump out of libpng skips nothing; everything with
// a destructor lives in decode().
constexpr png_alloc_size_t kLargestChunk = 1 << 20;

struct Source {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    char error[200] = "corrupt PNG data";
};

void readFromSource(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->size - source->at) png_error(png, "truncated PNG data");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

void keepError(png_structp png, png_const_charp message) {
    auto* source = static_cast<Source*>(png_get_error_ptr(png));
    std::snprintf(source->error, sizeof source->error, "%s", message);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct Header {
    png_uint_32 width = 0, height = 0;
    bool interlaced = false;
};

// Reads the header and asks for 8-bit RGBA rows, the passes of an interlaced picture
// delivered one by one (libpng would otherwise need the whole picture to combine them).
bool readInfo(png_structp png, png_infop info, Header* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &depth, &colour, &interlace, nullptr, nullptr);
    header->interlaced = interlace == PNG_INTERLACE_ADAM7;
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(header->width) * 4) png_error(png, "unexpected row layout");
    return true;
}

bool readRows(png_structp png, png_infop info, const Header* header, png_bytep row,
              FittedImageBuilder* builder) {
    if (setjmp(png_jmpbuf(png))) return false;
    if (!header->interlaced) {
        for (png_uint_32 y = 0; y < header->height; ++y) {
            png_read_row(png, row, nullptr);
            builder->addRow(int(y), row);
        }
    } else {
        // libpng skips the passes that hold no pixel of a small picture.
        for (int pass = 0; pass < 7; ++pass) {
            const png_uint_32 columns = PNG_PASS_COLS(header->width, pass);
            const png_uint_32 rows = PNG_PASS_ROWS(header->height, pass);
            if (columns == 0 || rows == 0) continue;
            for (png_uint_32 i = 0; i < rows; ++i) {
                png_read_row(png, row, nullptr);
                builder->addPixels(int(PNG_ROW_FROM_PASS_ROW(i, pass)), row,
                                   int(PNG_COL_FROM_PASS_COL(0, pass)), 1 << PNG_PASS_COL_SHIFT(pass),
                                   int(columns));
            }
        }
    }
    png_read_end(png, info);
    return true;
}

} // namespace

Image decode(const void* data, size_t size, const ImageBox& box) {
    if (!pngChunksLieInside(static_cast<const uint8_t*>(data), size))
        throw std::runtime_error("truncated PNG data");
    Source source{static_cast<const uint8_t*>(data), size};
    ReadStruct read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, keepError, ignoreWarning);
    if (!read.png) throw std::runtime_error("cannot start libpng");
    read.info = png_create_info_struct(read.png);
    if (!read.info) throw std::runtime_error("cannot start libpng");
    png_set_read_fn(read.png, &source, readFromSource);
    png_set_user_limits(read.png, 1 << 15, 1 << 15); // the caller checks the real limit
    // A compressed text or colour profile that would unpack to more is skipped.
    png_set_chunk_malloc_max(read.png, kLargestChunk);

    Header header;
    if (!readInfo(read.png, read.info, &header)) throw std::runtime_error(source.error);
    const PixelSize shown = fittedSize(int(header.width), int(header.height), box);
    FittedImageBuilder builder(int(header.width), int(header.height), shown, box.fit);
    std::vector<png_byte> row(size_t(header.width) * 4);
    if (!readRows(read.png, read.info, &header, row.data(), &builder)) throw std::runtime_error(source.error);
    return builder.finish();
}

} // namespace plat::libpng
