#pragma once
// Drawing into CPU images: filling rectangles, compositing images, tinting coverage,
// cropping and scaling.
//
// Gives: source-over blending of premultiplied pixels with an overall opacity, drawing at a
// pixel position or scaled into a pixel rectangle, an optional clip rectangle, nearest and
// bilinear sampling picked by interpolation quality (the platform's numbering, so a stored
// quality of 4 means medium).
// Leaves out: blend modes other than source-over, affine transforms, sub-pixel positions
// (callers round to whole pixels), antialiased edges and the higher-quality filters: medium
// and high are both bilinear.
#include "platform/graphics/Image.h"

#include <optional>

namespace plat {

enum class InterpolationQuality { Default = 0, None = 1, Low = 2, High = 3, Medium = 4 };

// Nearest-neighbour sampling for None and Low, bilinear otherwise.
bool isSmooth(InterpolationQuality quality);

// Blends colour (a premultiplied pixel) over the rectangle, limited to clip and the image.
void fillRect(Image& target, const PixelRect& rect, uint32_t colour,
              const std::optional<PixelRect>& clip = std::nullopt);

// Draws source at its own size with its top-left corner at (x, y); opacity 0..1 multiplies
// its alpha.
void drawImage(Image& target, const Image& source, int x, int y, double opacity = 1.0,
               const std::optional<PixelRect>& clip = std::nullopt);

// Draws source stretched to fill destination. An empty destination or source draws nothing.
void drawImage(Image& target, const Image& source, const PixelRect& destination, double opacity,
               InterpolationQuality quality, const std::optional<PixelRect>& clip = std::nullopt);

// Coverage (premultiplied white whose alpha is the ink, as text is rendered) turned into
// `colour`'s premultiplied pixels, in place.
void tint(Image& coverage, uint32_t colour);

// The part of source inside rect (limited to source's bounds; may be empty).
Image crop(const Image& source, const PixelRect& rect);

// Source resampled to width x height pixels; a negative size throws std::invalid_argument.
Image scale(const Image& source, int width, int height, InterpolationQuality quality);

} // namespace plat
