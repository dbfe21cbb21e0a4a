#pragma once
// Action sheets: a list of choices. On the phone it rises from the bottom of the screen
// over a dimming view, and only its buttons end it; on the tablet it floats in a box in
// the middle of the screen without its cancel button, and a tap outside the box ends it
// with the cancel button's index (-1 when the sheet has no cancel button).
//
// Gives: title, delegate, buttons in index order (destructive first, then the others,
// then the cancel button last; buttons added later come after), the styles, showInView,
// programmatic dismissal. Shown as an OverlayView. Leaves out: popover arrows, showing
// from a bar button or a rectangle.
#include "platform/ui/OverlayView.h"

#include <optional>
#include <string>
#include <vector>

namespace plat {

class ActionSheet;

class ActionSheetDelegate {
  public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int /*buttonIndex*/) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet&, int /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, int /*buttonIndex*/) {}
};

enum class ActionSheetStyle { Automatic, Default, BlackTranslucent, BlackOpaque };

class ActionSheet : public OverlayView {
  public:
    ActionSheet(std::string title, ActionSheetDelegate* delegate,
                std::optional<std::string> cancelButtonTitle,
                std::optional<std::string> destructiveButtonTitle,
                std::vector<std::string> otherButtonTitles = {});

    static std::shared_ptr<ActionSheet> create(std::string title, ActionSheetDelegate* delegate,
                                               std::optional<std::string> cancelButtonTitle,
                                               std::optional<std::string> destructiveButtonTitle,
                                               std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    ActionSheetDelegate* delegate() const { return delegate_; }
    void setDelegate(ActionSheetDelegate* delegate) { delegate_ = delegate; }
    ActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(ActionSheetStyle style) { style_ = style; }

    int cancelButtonIndex() const { return cancelButtonIndex_; }
    int destructiveButtonIndex() const { return destructiveButtonIndex_; }
    int firstOtherButtonIndex() const;

    // Shows the sheet over the window that holds `view` (the key window when it has none).
    void showInView(View* view);

    void touchesEnded(const TouchSet& touches, const Event& event) override;

  private:
    void build(const Rect& screen) override;
    void clicked(int index) override;
    void willDismiss(int index) override;
    void didDismiss(int index) override;

    std::string title_;
    ActionSheetDelegate* delegate_;
    ActionSheetStyle style_ = ActionSheetStyle::Automatic;
    int cancelButtonIndex_ = -1;
    int destructiveButtonIndex_ = -1;
    bool outsideTapCancels_ = false;
};

} // namespace plat
