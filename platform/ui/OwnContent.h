#pragma once
// Views whose content is more than the renderer's own kinds (a web page).
//
// Gives: the interface such a view implements to draw its content itself into the
// renderer's image, after its background and before its subviews, within its box, the
// clip and its opacity. Leaves out: touches and layout (the view's own), drawing outside
// the software renderer.
#include "platform/graphics/Image.h"

#include <optional>

namespace plat {

class OwnContent {
  public:
    virtual ~OwnContent() = default;
    // `box`: the view's pixels in `target`; `scale`: pixels per point; nothing may be
    // drawn outside `clip` (when given); `opacity` multiplies every pixel's alpha.
    virtual void drawOwnContent(Image& target, const PixelRect& box, double scale,
                                const std::optional<PixelRect>& clip, double opacity) const = 0;
};

} // namespace plat
