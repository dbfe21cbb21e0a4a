#include "platform/graphics/FittedImageBuilder.h"

#include "platform/graphics/PixelMath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace plat {

ImageBox ImageBox::shownAt(double width, double height, double scale, ImageFit fit) {
    // Far beyond any screen, and safe to turn into an int.
    constexpr double kLargest = 1 << 15;
    auto pixels = [&](double points) {
        const double value = std::ceil(points * scale);
        return value >= 1.0 ? int(std::min(value, kLargest)) : 1; // also NaN
    };
    return {pixels(width), pixels(height), fit};
}

PixelSize fittedSize(int width, int height, const ImageBox& box) {
    if (width <= 0 || height <= 0) return {std::max(width, 0), std::max(height, 0)};
    const int boxWidth = std::max(box.width, 1), boxHeight = std::max(box.height, 1);
    if (box.fit == ImageFit::CropTopLeft) return {std::min(width, boxWidth), std::min(height, boxHeight)};
    if (width <= boxWidth && height <= boxHeight) return {width, height};
    const double scale = std::min(double(boxWidth) / width, double(boxHeight) / height);
    return {std::clamp(int(std::lround(width * scale)), 1, boxWidth),
            std::clamp(int(std::lround(height * scale)), 1, boxHeight)};
}

FittedImageBuilder::FittedImageBuilder(int sourceWidth, int sourceHeight, PixelSize size, ImageFit fit)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight),
      scaling_(fit == ImageFit::ScaleDown && !(size == PixelSize{sourceWidth, sourceHeight})),
      image_(size.width, size.height) {
    if (size.width <= 0 || size.height <= 0 || size.width > sourceWidth || size.height > sourceHeight)
        throw std::invalid_argument("cannot fit " + std::to_string(sourceWidth) + "x" +
                                    std::to_string(sourceHeight) + " pixels into " +
                                    std::to_string(size.width) + "x" + std::to_string(size.height));
    if (!scaling_) return;
    // Each sum must hold 255 for every source pixel of the picture.
    if (uint64_t(sourceWidth) * uint64_t(sourceHeight) > UINT32_MAX / 255)
        throw std::invalid_argument("too many pixels to scale down");
    // Source column x falls into output column x * width / sourceWidth, and so on.
    outColumn_.resize(size_t(sourceWidth));
    columnCount_.assign(size_t(size.width), 0);
    for (int x = 0; x < sourceWidth; ++x) {
        outColumn_[size_t(x)] = int(int64_t(x) * size.width / sourceWidth);
        ++columnCount_[size_t(outColumn_[size_t(x)])];
    }
    outRow_.resize(size_t(sourceHeight));
    rowCount_.assign(size_t(size.height), 0);
    for (int y = 0; y < sourceHeight; ++y) {
        outRow_[size_t(y)] = int(int64_t(y) * size.height / sourceHeight);
        ++rowCount_[size_t(outRow_[size_t(y)])];
    }
    sums_.assign(size_t(size.width) * size_t(size.height) * 4, 0);
}

void FittedImageBuilder::addPixels(int y, const uint8_t* rgba, int firstX, int step, int count) {
    if (y < 0 || y >= sourceHeight_ || firstX < 0 || step < 1) return;
    const int width = image_.width();
    if (!scaling_) {
        if (y >= image_.height()) return;
        uint32_t* row = image_.mutablePixels() + size_t(y) * size_t(width);
        for (int i = 0, x = firstX; i < count && x < width; ++i, x += step, rgba += 4)
            row[x] = pixelmath::premultiply({rgba[0], rgba[1], rgba[2], rgba[3]});
        return;
    }
    uint32_t* sums = sums_.data() + size_t(outRow_[size_t(y)]) * size_t(width) * 4;
    for (int i = 0, x = firstX; i < count && x < sourceWidth_; ++i, x += step, rgba += 4) {
        const uint32_t a = rgba[3];
        uint32_t* sum = sums + size_t(outColumn_[size_t(x)]) * 4;
        sum[0] += pixelmath::div255(rgba[0] * a);
        sum[1] += pixelmath::div255(rgba[1] * a);
        sum[2] += pixelmath::div255(rgba[2] * a);
        sum[3] += a;
    }
}

Image FittedImageBuilder::finish() {
    if (scaling_) {
        const int width = image_.width(), height = image_.height();
        uint32_t* pixels = image_.mutablePixels();
        const uint32_t* sum = sums_.data();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, sum += 4) {
                const uint64_t n = uint64_t(columnCount_[size_t(x)]) * rowCount_[size_t(y)];
                auto mean = [n](uint32_t total) { return uint8_t((total + n / 2) / n); };
                pixels[size_t(y) * size_t(width) + size_t(x)] =
                    packPixel({mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3])});
            }
        sums_ = {};
    }
    return std::move(image_);
}

} // namespace plat
