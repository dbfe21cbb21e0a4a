#include "platform/graphics/backends/spng/SpngPng.h"

#include "platform/graphics/PixelMath.h"

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace plat::spng {
namespace {

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

void check(int status, const char* action) {
    if (status != 0) throw std::runtime_error(std::string(action) + ": " + spng_strerror(status));
}

} // namespace

std::vector<uint8_t> encodePng(const Image& image) {
    if (image.isEmpty()) throw std::runtime_error("an empty image has no PNG form");
    std::vector<uint8_t> straight(image.byteCount());
    const uint32_t* in = image.pixels();
    for (size_t i = 0, n = size_t(image.width()) * size_t(image.height()); i < n; ++i) {
        const Rgba c = pixelmath::unpremultiply(in[i]);
        uint8_t* out = straight.data() + 4 * i;
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out[3] = c.a;
    }

    std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) throw std::runtime_error("cannot make a PNG encoder");
    check(spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1), "PNG encoder");
    check(spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, 1), "PNG encoder");
    check(spng_set_option(context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP), "PNG encoder");
    spng_ihdr header{};
    header.width = uint32_t(image.width());
    header.height = uint32_t(image.height());
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    check(spng_set_ihdr(context.get(), &header), "PNG header");
    check(spng_encode_image(context.get(), straight.data(), straight.size(), SPNG_FMT_PNG,
                            SPNG_ENCODE_FINALIZE),
          "PNG encoding failed");

    size_t length = 0;
    int status = 0;
    std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(context.get(), &length, &status),
                                                       &std::free);
    check(status, "PNG encoding failed");
    if (!buffer) throw std::runtime_error("PNG encoding failed: no output");
    const auto* bytes = static_cast<const uint8_t*>(buffer.get());
    return std::vector<uint8_t>(bytes, bytes + length);
}

} // namespace plat::spng
