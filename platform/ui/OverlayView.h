#pragma once
// What alert views and action sheets share.
//
// Gives: a list of titled buttons shown as a full-screen overlay of the key window
// (ordinary views, so renderers draw them and touches reach their buttons), a button
// press that tells the subclass's delegate and dismisses, and programmatic dismissal.
// Without a key window an overlay stays shown off screen until dismissed;
// buttonAtIndex(i)->sendActions presses its buttons there. Leaves out: the layout and
// the delegate messages (the subclasses'), text fields in an overlay, animation.
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace plat {

class OverlayView : public View {
  public:
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(int index) const;

    bool isVisible() const { return visible_; }
    // Ends the overlay as a press of that button would, without the clicked message.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    // The on-screen button of that index while the overlay shows, else nullptr.
    Button* buttonAtIndex(int index) const;

    // An overlay takes every touch on the screen while it shows.
    void touchesBegan(const TouchSet&, const Event&) override {}
    void touchesMoved(const TouchSet&, const Event&) override {}
    void touchesEnded(const TouchSet&, const Event&) override {}
    void touchesCancelled(const TouchSet&, const Event&) override {}

  protected:
    OverlayView() = default;

    // Builds the subviews for a screen of that size (subclasses call addButton for each
    // button they show).
    virtual void build(const Rect& screen) = 0;
    // Delegate messages.
    virtual void clicked(int index) = 0;
    virtual void willDismiss(int index) = 0;
    virtual void didDismiss(int index) = 0;

    // Shows the overlay over `window` (the key window when nullptr).
    void present(Window* window);
    // How far in front the overlay stays (Window.h); action sheets by default.
    virtual OverlayLevel overlayLevel() const;
    // A press of the button of that index: clicked, then the dismissal.
    void pressed(int index);
    // A button for `index` in `parent`, wired to pressed(index).
    void addButton(View& parent, int index, const Rect& frame, bool cancel, bool destructive);
    void clearSubviews();

    std::vector<std::string> buttonTitles_;

  private:
    bool visible_ = false;
    std::vector<Button*> buttons_;
};

} // namespace plat
