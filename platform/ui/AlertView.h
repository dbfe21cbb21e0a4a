#pragma once
// Alert views: a modal box with a title, a message and buttons, laid over the whole key
// window until a button is pressed.
//
// Gives: title, message, buttons (the cancel button, when given, has index 0; the others
// follow in order, then those added later), an integer tag (View::tag), a delegate that
// hears the pressed button's index, then will-dismiss and did-dismiss; programmatic
// dismissal (without the clicked message, as on the phone). While shown, the alert is a
// subview of the key window's overlay layer made of ordinary views (a dimming view, a box,
// labels, buttons), so renderers draw it and touches reach its buttons like any other.
// Without a key window it stays shown off screen; buttonAtIndex(i)->sendActions can
// press its buttons. Leaves out: text-input alert styles, queueing several alerts.
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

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

class AlertView : public View {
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

    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelButtonIndex_; }
    int firstOtherButtonIndex() const;

    bool isVisible() const { return visible_; }
    void show();
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    // The on-screen button of that index while the alert shows, else nullptr.
    Button* buttonAtIndex(int index) const;

    // The alert takes every touch on the screen while it shows.
    void touchesBegan(const TouchSet&, const Event&) override {}
    void touchesMoved(const TouchSet&, const Event&) override {}
    void touchesEnded(const TouchSet&, const Event&) override {}
    void touchesCancelled(const TouchSet&, const Event&) override {}

  private:
    void build(const Rect& screen);
    void pressed(int index);

    std::string title_;
    std::string message_;
    AlertViewDelegate* delegate_;
    std::vector<std::string> buttonTitles_;
    int cancelButtonIndex_ = -1;
    bool visible_ = false;
    std::vector<Button*> buttons_;
};

} // namespace plat
