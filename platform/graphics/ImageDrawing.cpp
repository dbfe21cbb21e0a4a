/*
 * Draws into premultiplied CPU images. Each call first limits its rectangle to the target and the
 * optional clip, then blends source-over pixel by pixel after scaling by an opacity factor of
 * 0..255. drawImage copies rows one-to-one when the destination is the source's size. Otherwise it
 * computes sampling taps once per visible column and row, and resamples each pixel from one source
 * pixel (nearest) or four (bilinear). crop copies rows into a new image, and scale draws the
 * source stretched onto a new image of the requested size.
 */
#include "platform/graphics/ImageDrawing.h"

#include "platform/graphics/PixelMath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace plat {
namespace {

using pixelmath::over;

// Maps 0..1 to a 0..255 factor by rounding, so 0.5 gives lround(127.5) = 128.
uint32_t opacityFactor(double opacity) {
    if (!(opacity > 0.0)) return 0; // also NaN
    if (opacity >= 1.0) return 255;
    return uint32_t(std::lround(opacity * 255.0));
}

// The clip is intersected after the target bounds, so the result never reaches outside the target
// even if the clip does.
PixelRect visibleArea(const Image& target, const PixelRect& rect, const std::optional<PixelRect>& clip) {
    PixelRect area = rect.intersection(target.bounds());
    return clip ? area.intersection(*clip) : area;
}

// Fully opaque pixels simply replace the destination and fully clear ones leave it untouched, so
// the multiply is paid only for partial alpha.
inline void blendInto(uint32_t& destination, uint32_t source) {
    uint32_t alpha = pixelAlpha(source);
    if (alpha == 255)
        destination = source;
    else if (alpha != 0)
        destination = over(source, destination);
}

// The hot path: unscaled rows, most pixels fully opaque or fully clear.
void blitRows(Image& target, const Image& source, const PixelRect& area, int sourceX, int sourceY,
              uint32_t opacity) {
    const int targetWidth = target.width(), sourceWidth = source.width();
    for (int row = 0; row < area.height; ++row) {
        // Row offsets are formed in size_t so the row-times-width product is not computed in int.
        uint32_t* out = target.mutablePixels() + size_t(area.y + row) * targetWidth + area.x;
        const uint32_t* in = source.pixels() + size_t(sourceY + row) * sourceWidth + sourceX;
        if (opacity == 255) {
            for (int i = 0; i < area.width; ++i)
                blendInto(out[i], in[i]);
        } else {
            for (int i = 0; i < area.width; ++i)
                blendInto(out[i], pixelmath::scale(in[i], opacity));
        }
    }
}

// Where one destination column (or row) samples the source: two neighbours and the weight
// of the second (0..256).
struct Tap {
    int first;
    int second;
    uint32_t weight;
};

// Taps for destination pixels visibleStart .. visibleStart + count - 1 of a run of
// destinationLength pixels starting at destinationStart, mapping pixel centres onto a
// source of sourceLength pixels.
std::vector<Tap> taps(int destinationStart, int visibleStart, int count, int destinationLength,
                      int sourceLength, bool smooth) {
    // The area can come out of an intersection with a negative width or height, and clamping keeps
    // that from becoming a huge allocation.
    std::vector<Tap> result(size_t(std::max(count, 0)));
    const double ratio = double(sourceLength) / double(destinationLength);
    for (int k = 0; k < count; ++k) {
        const int offset = visibleStart + k - destinationStart;
        if (!smooth) {
            // Nearest pixel to the destination pixel's centre is floor((2·offset+1)·sourceLength /
            // (2·destinationLength)). For a source of 4 drawn at 8 with offset 3, that is 28/16 =
            // 1. The int64 arithmetic keeps the product from overflowing.
            int index = int((2 * int64_t(offset) + 1) * sourceLength / (2 * int64_t(destinationLength)));
            index = std::min(index, sourceLength - 1);
            result[size_t(k)] = {index, index, 0};
            continue;
        }
        // The pixel centre is mapped into source coordinates and clamped, so edge pixels repeat
        // instead of reading outside. For a source of 2 drawn at 4 with offset 1: 1.5·0.5−0.5 =
        // 0.25, so first is 0 and the weight is 64.
        double position = std::clamp((offset + 0.5) * ratio - 0.5, 0.0, double(sourceLength - 1));
        int first = int(position);
        uint32_t weight = uint32_t(std::lround((position - first) * 256.0));
        // A fraction just below 1 can round to 256. Carrying it into the next pixel keeps first
        // inside the source, because the position then lies below first+1 ≤ sourceLength−1.
        if (weight == 256) {
            ++first;
            weight = 0;
        }
        // The last source pixel pairs with itself, so second never passes the end.
        result[size_t(k)] = {first, std::min(first + 1, sourceLength - 1), weight};
    }
    return result;
}

void resampleRows(Image& target, const Image& source, const PixelRect& destination, const PixelRect& area,
                  uint32_t opacity, bool smooth) {
    const auto columns = taps(destination.x, area.x, area.width, destination.width, source.width(), smooth);
    const auto rows = taps(destination.y, area.y, area.height, destination.height, source.height(), smooth);
    const int targetWidth = target.width(), sourceWidth = source.width();
    for (int r = 0; r < area.height; ++r) {
        const Tap& row = rows[size_t(r)];
        const uint32_t* upper = source.pixels() + size_t(row.first) * sourceWidth;
        const uint32_t* lower = source.pixels() + size_t(row.second) * sourceWidth;
        uint32_t* out = target.mutablePixels() + size_t(area.y + r) * targetWidth + area.x;
        for (int c = 0; c < area.width; ++c) {
            const Tap& column = columns[size_t(c)];
            uint32_t pixel = upper[column.first];
            // Mixes horizontally within the upper and lower source rows, then mixes those two
            // results vertically by the row's weight.
            if (smooth) {
                uint32_t top = pixelmath::lerp(pixel, upper[column.second], column.weight);
                uint32_t bottom = pixelmath::lerp(lower[column.first], lower[column.second], column.weight);
                pixel = pixelmath::lerp(top, bottom, row.weight);
            }
            // Opacity scales the already sampled premultiplied pixel, so all four channels shrink
            // together.
            if (opacity != 255) pixel = pixelmath::scale(pixel, opacity);
            blendInto(out[c], pixel);
        }
    }
}

} // namespace

// Default, High and Medium all select bilinear.
bool isSmooth(InterpolationQuality quality) {
    return quality != InterpolationQuality::None && quality != InterpolationQuality::Low;
}

void fillRect(Image& target, const PixelRect& rect, uint32_t colour, const std::optional<PixelRect>& clip) {
    const PixelRect area = visibleArea(target, rect, clip);
    // A colour with zero alpha would leave every pixel unchanged, so the loop is skipped.
    if (area.isEmpty() || pixelAlpha(colour) == 0) return;
    for (int row = area.y; row < area.y + area.height; ++row) {
        uint32_t* out = target.mutablePixels() + size_t(row) * target.width() + area.x;
        for (int i = 0; i < area.width; ++i)
            blendInto(out[i], colour);
    }
}

void drawImage(Image& target, const Image& source, int x, int y, double opacity,
               const std::optional<PixelRect>& clip) {
    drawImage(target, source, {x, y, source.width(), source.height()}, opacity, InterpolationQuality::None,
              clip);
}

void drawImage(Image& target, const Image& source, const PixelRect& destination, double opacity,
               InterpolationQuality quality, const std::optional<PixelRect>& clip) {
    const uint32_t factor = opacityFactor(opacity);
    const PixelRect area = visibleArea(target, destination, clip);
    if (area.isEmpty() || source.isEmpty() || factor == 0) return;
    // Equal sizes mean source and destination pixels match one-to-one. The source offset is how
    // far clipping moved the area's corner from the destination's.
    if (destination.width == source.width() && destination.height == source.height()) {
        blitRows(target, source, area, area.x - destination.x, area.y - destination.y, factor);
    } else {
        resampleRows(target, source, destination, area, factor, isSmooth(quality));
    }
}

// Only each pixel's alpha is used: the colour is scaled by it, so an alpha of 255 gives the colour
// itself and 0 gives a clear pixel.
void tint(Image& coverage, uint32_t colour) {
    uint32_t* pixels = coverage.mutablePixels();
    const size_t count = size_t(coverage.width()) * size_t(coverage.height());
    for (size_t i = 0; i < count; ++i)
        pixels[i] = pixelmath::scale(colour, pixelAlpha(pixels[i]));
}

Image crop(const Image& source, const PixelRect& rect) {
    const PixelRect area = rect.intersection(source.bounds());
    // A rectangle wholly outside the source gives a 0×0 image, and the copy loop then runs zero
    // times.
    Image result(std::max(area.width, 0), std::max(area.height, 0));
    for (int row = 0; row < result.height(); ++row) {
        const uint32_t* in = source.pixels() + size_t(area.y + row) * source.width() + area.x;
        std::copy(in, in + result.width(), result.mutablePixels() + size_t(row) * result.width());
    }
    return result;
}

Image scale(const Image& source, int width, int height, InterpolationQuality quality) {
    Image result(width, height);
    // Source over a transparent image is the source itself, so drawing is copying here.
    drawImage(result, source, result.bounds(), 1.0, quality);
    return result;
}

} // namespace plat
