#include "platform/graphics/Image.h"

#include "platform/graphics/PixelMath.h"

#include <cmath>
#include <stdexcept>

namespace plat {

Image::Image(int width, int height) : width_(width), height_(height) {
    if (width < 0 || height < 0)
        throw std::invalid_argument("image size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " is negative");
    pixels_.assign(size_t(width) * size_t(height), 0u);
}

uint32_t premultipliedPixel(double red, double green, double blue, double alpha) {
    auto byte = [](double v) {
        if (!(v > 0.0)) return uint8_t(0); // also NaN
        if (v >= 1.0) return uint8_t(255);
        return uint8_t(std::lround(v * 255.0));
    };
    return pixelmath::premultiply({byte(red), byte(green), byte(blue), byte(alpha)});
}

} // namespace plat
