#pragma once
// Alert views: a modal box with a title, a message and buttons, laid over the whole key
// window on a dimmed backdrop until a button is pressed.
//
// Gives: title, message, buttons (the cancel button, when given, has index 0; the others
// follow in order, then those added later), an integer tag (View::tag), a delegate that
// hears the pressed button's index, then will-dismiss and did-dismiss; programmatic
// dismissal (without the clicked message, as on the phone). The box grows with its message
// (measured by the installed TextMeasurer); a message too long for the screen scrolls
// inside it. A desktop's Return presses the default button (the first other button, else
// the cancel button), Escape the cancel button (or the only button). Shown as an OverlayView.
// Alerts stay in front of action sheets shown after them (Window.h).
// Leaves out: text-input alert styles, queueing several alerts (a later one lies on top).
#include "platform/ui/OverlayView.h"

#include <optional>
#include <string>
#include <vector>

namespace plat {

class AlertView;

class AlertViewDelegate {
  public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int /*buttonIndex*/) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) {}
};

class AlertView : public OverlayView {
  public:
    AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
              std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});

    static std::shared_ptr<AlertView> create(std::string title, std::string message,
                                             AlertViewDelegate* delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    const std::string& message() const { return message_; }
    void setMessage(const std::string& message) { message_ = message; }
    AlertViewDelegate* delegate() const { return delegate_; }
    void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }

    int cancelButtonIndex() const { return cancelButtonIndex_; }
    int firstOtherButtonIndex() const;

    void show() { present(nullptr); }

    bool keyPressed(Key key) override;

  private:
    OverlayLevel overlayLevel() const override { return OverlayLevel::Alert; }
    void build(const Rect& screen) override;
    void clicked(int index) override;
    void willDismiss(int index) override;
    void didDismiss(int index) override;

    std::string title_;
    std::string message_;
    AlertViewDelegate* delegate_;
    int cancelButtonIndex_ = -1;
};

} // namespace plat
