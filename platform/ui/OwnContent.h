#pragma once
// Views whose content is more than the renderer's own kinds (a web page).
//
// Gives: the interface such a view implements to draw its content itself into the
// renderer's image, after its background and before its subviews, within its box, the
// clip and its opacity, and to say when content that moves with the clock alone (a
// turning spinner) looks different next. Leaves out: touches and layout (the view's
// own), drawing outside the software renderer.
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
    // The time on the program's clock after which the content, drawn again, comes out
    // different though nothing was changed (the next step of a turning wheel); none for
    // content that changes only when it is changed. A window redraws then.
    virtual std::optional<double> nextChangeOnItsOwn() const { return std::nullopt; }
};

} // namespace plat
