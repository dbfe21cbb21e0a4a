#include "platform/ui/Control.h"

#include "platform/ui/Touch.h"

#include <algorithm>

namespace plat {

Control::Control(const Rect& frame) : View(frame) {}

void Control::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) {
        tracking_ = nullptr;
        highlighted_ = false;
    }
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    stateDidChange();
}

ControlState Control::state() const {
    if (!enabled_) return ControlState::Disabled;
    if (highlighted_) return ControlState::Highlighted;
    if (selected_) return ControlState::Selected;
    return ControlState::Normal;
}

void Control::addAction(ControlEvent event, Action action) {
    if (action) actions_.push_back(Registered{event, std::move(action)});
}

void Control::addAction(ControlEvent event, std::function<void()> action) {
    if (action) addAction(event, Action([action = std::move(action)](Control&) { action(); }));
}

void Control::removeActions(ControlEvent event) {
    std::erase_if(actions_, [event](const Registered& r) { return r.event == event; });
}

bool Control::hasActions(ControlEvent event) const {
    return std::any_of(actions_.begin(), actions_.end(),
                       [event](const Registered& r) { return r.event == event; });
}

void Control::sendActions(ControlEvent event) {
    // A copy, and a reference held: an action may remove actions or this control.
    auto keep = weak_from_this().lock();
    const auto registered = actions_;
    for (const auto& r : registered)
        if (r.event == event) r.action(*this);
}

bool Control::touchInside(const Touch& touch) const {
    return pointInside(touch.locationInView(this));
}

void Control::touchesBegan(const TouchSet& touches, const Event&) {
    if (!enabled_ || tracking_ || touches.empty()) return;
    tracking_ = touches.front();
    setHighlighted(true);
    const bool repeated = tracking_->tapCount() > 1;
    sendActions(ControlEvent::TouchDown);
    if (repeated) sendActions(ControlEvent::TouchDownRepeat);
}

void Control::touchesMoved(const TouchSet& touches, const Event&) {
    if (!tracking_ || std::find(touches.begin(), touches.end(), tracking_) == touches.end()) return;
    const bool inside = touchInside(*tracking_);
    setHighlighted(inside);
    sendActions(inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::touchesEnded(const TouchSet& touches, const Event&) {
    if (!tracking_ || std::find(touches.begin(), touches.end(), tracking_) == touches.end()) return;
    const bool inside = touchInside(*tracking_);
    tracking_ = nullptr;
    setHighlighted(false);
    sendActions(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const TouchSet& touches, const Event&) {
    if (!tracking_ || std::find(touches.begin(), touches.end(), tracking_) == touches.end()) return;
    tracking_ = nullptr;
    setHighlighted(false);
    sendActions(ControlEvent::TouchCancel);
}

} // namespace plat
