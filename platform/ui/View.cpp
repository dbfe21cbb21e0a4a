#include "platform/ui/View.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace plat {

namespace {

uint64_t gModelRevision = 0;

double eased(AnimationCurve curve, double t) {
    switch (curve) {
    case AnimationCurve::Linear:
        return t;
    case AnimationCurve::EaseIn:
        return t * t;
    case AnimationCurve::EaseOut:
        return 1.0 - (1.0 - t) * (1.0 - t);
    case AnimationCurve::EaseInOut:
        break;
    }
    return t * t * (3.0 - 2.0 * t);
}

double mix(double from, double to, double t) {
    return from + (to - from) * t;
}

} // namespace

View::View(const Rect& frame) : frame_(frame.standardized()) {}

View::~View() {
    for (auto& subview : subviews_)
        subview->superview_ = nullptr;
}

void View::changed() {
    ++gModelRevision;
}

uint64_t View::modelRevision() {
    return gModelRevision;
}

void View::setFrame(const Rect& frame) {
    const Rect standardized = frame.standardized();
    if (standardized == frame_) return;
    const Rect old = frame_;
    if (standardized.size != old.size) needsLayout_ = true;
    frame_ = standardized;
    recordAnimation(old, alpha_);
    changed();
}

void View::setCenter(Point center) {
    setFrame(Rect(center.x - frame_.size.width / 2.0, center.y - frame_.size.height / 2.0, frame_.size.width,
                  frame_.size.height));
}

void View::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    changed();
}

void View::setAlpha(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_) return;
    const double old = alpha_;
    alpha_ = alpha;
    recordAnimation(frame_, old);
    changed();
}

void View::setBackgroundColor(const Color& color) {
    if (color == backgroundColor_) return;
    backgroundColor_ = color;
    changed();
}

void View::setOpaque(bool opaque) {
    if (opaque == opaque_) return;
    opaque_ = opaque;
    changed();
}

void View::setClipsToBounds(bool clips) {
    if (clips == clipsToBounds_) return;
    clipsToBounds_ = clips;
    changed();
}

void View::setContentMode(ContentMode mode) {
    if (mode == contentMode_) return;
    contentMode_ = mode;
    changed();
}

// ---- the tree ----

size_t View::indexOf(const View* view) const {
    for (size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == view) return i;
    return subviews_.size();
}

void View::addSubview(std::shared_ptr<View> view) {
    adopt(std::move(view), subviews_.size());
}

void View::insertSubview(std::shared_ptr<View> view, size_t index) {
    adopt(std::move(view), index);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    const size_t at = indexOf(sibling);
    adopt(std::move(view), at);
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    const size_t at = indexOf(sibling);
    adopt(std::move(view), at < subviews_.size() ? at + 1 : at);
}

void View::adopt(std::shared_ptr<View> view, size_t index) {
    if (!view) throw std::invalid_argument("addSubview: no view");
    if (view.get() == this || isDescendantOf(view.get()))
        throw std::invalid_argument("addSubview: a view cannot contain itself");
    const Window* oldWindow = view->window();
    if (view->superview_ == this) {
        const size_t from = indexOf(view.get());
        subviews_.erase(subviews_.begin() + static_cast<std::ptrdiff_t>(from));
    } else if (view->superview_) {
        view->removeFromSuperview(); // `view` keeps it alive
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    const bool moved = view->superview_ != this;
    view->superview_ = this;
    if (moved) view->didMoveToSuperview();
    if (view->window() != oldWindow) view->notifyWindowChange();
    changed();
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    const Window* oldWindow = window();
    const size_t at = parent->indexOf(this);
    // Held until the end of this function: the superview may have been the only owner.
    std::shared_ptr<View> keep = std::move(parent->subviews_[at]);
    parent->subviews_.erase(parent->subviews_.begin() + static_cast<std::ptrdiff_t>(at));
    superview_ = nullptr;
    didMoveToSuperview();
    if (oldWindow) notifyWindowChange();
    changed();
}

void View::bringSubviewToFront(const View* view) {
    const size_t at = indexOf(view);
    if (at >= subviews_.size() || at + 1 == subviews_.size()) return;
    auto moving = std::move(subviews_[at]);
    subviews_.erase(subviews_.begin() + static_cast<std::ptrdiff_t>(at));
    subviews_.push_back(std::move(moving));
    changed();
}

void View::sendSubviewToBack(const View* view) {
    const size_t at = indexOf(view);
    if (at == 0 || at >= subviews_.size()) return;
    auto moving = std::move(subviews_[at]);
    subviews_.erase(subviews_.begin() + static_cast<std::ptrdiff_t>(at));
    subviews_.insert(subviews_.begin(), std::move(moving));
    changed();
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (const auto& subview : subviews_)
        if (View* found = subview->viewWithTag(tag)) return found;
    return nullptr;
}

Window* View::window() const {
    const View* root = this;
    while (root->superview_)
        root = root->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(root));
}

void View::notifyWindowChange() {
    if (isFirstResponder() && !window()) resignFirstResponder();
    didMoveToWindow();
    // A copy: a handler may change the tree.
    const auto children = subviews_;
    for (const auto& child : children)
        child->notifyWindowChange();
}

// ---- coordinates and hit testing ----

Point View::offsetInRoot() const {
    Point offset;
    for (const View* v = this; v->superview_; v = v->superview_) {
        offset.x += v->frame_.origin.x;
        offset.y += v->frame_.origin.y;
    }
    return offset;
}

Point View::convertPointTo(Point point, const View* view) const {
    const Point from = offsetInRoot();
    const Point to = view ? view->offsetInRoot() : Point{};
    return Point{point.x + from.x - to.x, point.y + from.y - to.y};
}

Point View::convertPointFrom(Point point, const View* view) const {
    const Point from = view ? view->offsetInRoot() : Point{};
    const Point to = offsetInRoot();
    return Point{point.x + from.x - to.x, point.y + from.y - to.y};
}

Rect View::convertRectTo(const Rect& rect, const View* view) const {
    return Rect(convertPointTo(rect.origin, view), rect.size);
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const {
    return Rect(convertPointFrom(rect.origin, view), rect.size);
}

View* View::hitTest(Point point) {
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01 || !pointInside(point)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* subview = it->get();
        const Point inSubview{point.x - subview->frame_.origin.x, point.y - subview->frame_.origin.y};
        if (View* hit = subview->hitTest(inSubview)) return hit;
    }
    return this;
}

Responder* View::nextResponder() const {
    if (viewController_) return viewController_;
    return superview_;
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    const auto children = subviews_;
    for (const auto& child : children)
        child->layoutIfNeeded();
}

// ---- animation records ----

void View::recordAnimation(const Rect& oldFrame, double oldAlpha) {
    ViewAnimationRecord block;
    bool fromCurrentState = false;
    uint64_t serial = 0;
    if (!ViewAnimation::currentBlock(block, fromCurrentState, serial)) {
        animation_.reset();
        return;
    }
    if (animation_ && animationSerial_ == serial) return; // already moving in this block
    const double now = plat::now();
    if (fromCurrentState && animation_) {
        // Where the previous movement has got to, computed against the old model values.
        const double t = animationProgress(now);
        block.fromFrame = Rect(mix(animation_->fromFrame.origin.x, oldFrame.origin.x, t),
                               mix(animation_->fromFrame.origin.y, oldFrame.origin.y, t),
                               mix(animation_->fromFrame.size.width, oldFrame.size.width, t),
                               mix(animation_->fromFrame.size.height, oldFrame.size.height, t));
        block.fromAlpha = mix(animation_->fromAlpha, oldAlpha, t);
    } else {
        block.fromFrame = oldFrame;
        block.fromAlpha = oldAlpha;
    }
    animation_ = block;
    animationSerial_ = serial;
}

void View::recordTransition(ViewTransition transition, const ViewAnimationRecord& block, uint64_t serial) {
    ViewAnimationRecord record = block;
    record.fromFrame = frame_;
    record.fromAlpha = alpha_;
    record.transition = transition;
    animation_ = record;
    animationSerial_ = serial;
    changed();
}

double View::animationProgress(double now) const {
    if (!animation_) return 1.0;
    const ViewAnimationRecord& a = *animation_;
    if (a.duration <= 0.0) return 1.0;
    const double t = (now - a.start) / a.duration;
    if (t <= 0.0) return 0.0;
    const double cycles = std::max(1.0, a.repeatCount) * (a.autoreverses ? 2.0 : 1.0);
    if (t >= cycles) return 1.0;
    double phase = std::fmod(t, 1.0);
    if (a.autoreverses && static_cast<long>(std::floor(t)) % 2 == 1) phase = 1.0 - phase;
    return eased(a.curve, phase);
}

Rect View::presentationFrame(double now) const {
    if (!animation_) return frame_;
    const double t = animationProgress(now);
    const Rect& from = animation_->fromFrame;
    return Rect(mix(from.origin.x, frame_.origin.x, t), mix(from.origin.y, frame_.origin.y, t),
                mix(from.size.width, frame_.size.width, t), mix(from.size.height, frame_.size.height, t));
}

double View::presentationAlpha(double now) const {
    if (!animation_) return alpha_;
    return mix(animation_->fromAlpha, alpha_, animationProgress(now));
}

} // namespace plat
