#include "platform/ui/ViewTypes.h"

#include <algorithm>

namespace plat {

Rect contentRect(ContentMode mode, const Rect& bounds, Size image) {
    const double bw = bounds.width();
    const double bh = bounds.height();
    const double x0 = bounds.minX();
    const double y0 = bounds.minY();
    if (image.width <= 0.0 || image.height <= 0.0) return Rect(x0, y0, 0, 0);
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return Rect(x0, y0, bw, bh);
    case ContentMode::AspectFit:
    case ContentMode::AspectFill: {
        const double sx = bw / image.width;
        const double sy = bh / image.height;
        const double scale = mode == ContentMode::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
        const double w = image.width * scale;
        const double h = image.height * scale;
        return Rect(x0 + (bw - w) / 2.0, y0 + (bh - h) / 2.0, w, h);
    }
    default:
        break;
    }
    // The unscaled modes: the image at its own size, pinned to an edge, corner or the centre.
    double x = x0 + (bw - image.width) / 2.0;
    double y = y0 + (bh - image.height) / 2.0;
    switch (mode) {
    case ContentMode::Top:
    case ContentMode::TopLeft:
    case ContentMode::TopRight:
        y = y0;
        break;
    case ContentMode::Bottom:
    case ContentMode::BottomLeft:
    case ContentMode::BottomRight:
        y = y0 + bh - image.height;
        break;
    default:
        break;
    }
    switch (mode) {
    case ContentMode::Left:
    case ContentMode::TopLeft:
    case ContentMode::BottomLeft:
        x = x0;
        break;
    case ContentMode::Right:
    case ContentMode::TopRight:
    case ContentMode::BottomRight:
        x = x0 + bw - image.width;
        break;
    default:
        break;
    }
    return Rect(x, y, image.width, image.height);
}

} // namespace plat
