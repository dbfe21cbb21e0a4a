#pragma once
// Walking the view tree the way a renderer draws it.
//
// Gives: walkVisibleViews, which visits a view and its descendants back to front,
// skipping hidden views, fully transparent ones and everything below them. Each visit
// gets the view's frame in the root's coordinates, the opacity multiplied down the tree
// and the clip rectangle that the clipping ancestors leave (in root coordinates); a view
// entirely clipped away is still visited (its subviews may not be clipped by it).
// Leaves out: hit testing (View's), the drawing itself.
#include "platform/ui/View.h"

#include <functional>
#include <optional>

namespace plat {

struct ViewDrawState {
    Rect frame;               // in the root's coordinates
    double alpha = 1.0;       // the view's alpha times its ancestors'
    std::optional<Rect> clip; // in the root's coordinates; none = no clipping
    int depth = 0;            // 0 for the root
};

using ViewVisitor = std::function<void(const View& view, const ViewDrawState& state)>;

// `now`: when given, frames and alphas follow view animations (presentationFrame/Alpha).
void walkVisibleViews(const View& root, const ViewVisitor& visit, std::optional<double> now = std::nullopt);

} // namespace plat
