#pragma once
// Controls: views that turn touches into actions.
//
// Gives: enabled, highlighted and selected states; actions registered per control event
// (touch down, drag inside and outside, touch up inside and outside, cancel, value
// changed, editing events) and sent in registration order; touch tracking that
// highlights while the finger is inside and sends touch-up-inside or touch-up-outside at
// lift-off. Touches on a control never travel up the responder chain, and a disabled
// control swallows them without actions. sendActions lets code and tests fire an event.
// Leaves out: target objects (an action is a callable), tracking slop outside the bounds,
// context menus.
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace plat {

enum class ControlEvent : uint32_t {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
};

// The states a control's looks are keyed by.
enum class ControlState { Normal, Highlighted, Disabled, Selected };

class Control : public View {
  public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(const Rect& frame = Rect());

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // The state whose looks apply now: disabled, then highlighted, then selected, else normal.
    ControlState state() const;
    bool isTracking() const { return tracking_ != nullptr; }

    void addAction(ControlEvent event, Action action);
    void addAction(ControlEvent event, std::function<void()> action);
    void removeActions(ControlEvent event);
    bool hasActions(ControlEvent event) const;
    void sendActions(ControlEvent event);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

  protected:
    // For subclasses whose look depends on the state.
    virtual void stateDidChange() { changed(); }

  private:
    struct Registered {
        ControlEvent event;
        Action action;
    };
    bool touchInside(const Touch& touch) const;

    bool enabled_ = true;
    bool highlighted_ = false;
    bool selected_ = false;
    const Touch* tracking_ = nullptr;
    std::vector<Registered> actions_;
};

} // namespace plat
