#include "recording/AnimLayeredImage.h"

#include "platform/graphics/ImageDrawing.h"

#include <algorithm>
#include <cmath>

plat::Image AnimLayeredImage::mergeImage(const plat::Image& first, const plat::Image& second,
                                         plat::Point position, double alpha) {
    plat::Image merged(first.width(), first.height());
    plat::drawImage(merged, first, 0, 0);
    plat::drawImage(merged, second, int(std::lround(position.x)), int(std::lround(position.y)), alpha);
    return merged;
}

plat::Image AnimLayeredImage::makeBlankImage(uint32_t colour, plat::Size size) {
    const int width = std::max(0, int(std::lround(size.width)));
    const int height = std::max(0, int(std::lround(size.height)));
    plat::Image blank(width, height);
    std::fill(blank.mutablePixels(), blank.mutablePixels() + size_t(width) * size_t(height), colour);
    return blank;
}
