#pragma once
// Views whose content is more than the renderer's own kinds (a web page): they draw it
// themselves into the renderer's image, after their background and before their subviews.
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
