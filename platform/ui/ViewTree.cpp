#include "platform/ui/ViewTree.h"

#include <algorithm>

namespace plat {

namespace {

std::optional<Rect> intersect(const std::optional<Rect>& clip, const Rect& rect) {
    if (!clip) return rect;
    const double x0 = std::max(clip->minX(), rect.minX());
    const double y0 = std::max(clip->minY(), rect.minY());
    const double x1 = std::min(clip->maxX(), rect.maxX());
    const double y1 = std::min(clip->maxY(), rect.maxY());
    return Rect(x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
}

void walk(const View& view, const ViewDrawState& parent, Point origin, const ViewVisitor& visit,
          const std::optional<double>& now, bool isRoot) {
    if (view.isHidden()) return;
    const double alpha = now ? view.presentationAlpha(*now) : view.alpha();
    if (alpha <= 0.0) return;
    const Rect frame = now ? view.presentationFrame(*now) : view.frame();
    ViewDrawState state;
    // The root's own origin does not move its content: its coordinates are the root's.
    const Point at = isRoot ? Point{} : Point{origin.x + frame.origin.x, origin.y + frame.origin.y};
    state.frame = Rect(at, frame.size);
    state.alpha = parent.alpha * alpha;
    state.clip = parent.clip;
    state.depth = isRoot ? 0 : parent.depth + 1;
    visit(view, state);
    ViewDrawState forChildren = state;
    if (view.clipsToBounds()) forChildren.clip = intersect(state.clip, state.frame);
    for (const auto& child : view.subviews())
        walk(*child, forChildren, at, visit, now, false);
}

} // namespace

void walkVisibleViews(const View& root, const ViewVisitor& visit, std::optional<double> now) {
    ViewDrawState start;
    walk(root, start, Point{}, visit, now, true);
}

} // namespace plat
