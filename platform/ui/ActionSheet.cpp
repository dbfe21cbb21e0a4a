#include "platform/ui/ActionSheet.h"

#include "platform/foundation/Device.h"
#include "platform/ui/OverlayParts.h"
#include "platform/ui/Touch.h"

#include <cmath>

namespace plat {

namespace {

constexpr double kMargin = 20.0;
constexpr double kButtonHeight = 44.0;
constexpr double kSpacing = 8.0;
constexpr double kTabletWidth = 272.0;

} // namespace

ActionSheet::ActionSheet(std::string title, ActionSheetDelegate* delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(delegate) {
    if (destructiveButtonTitle) {
        destructiveButtonIndex_ = 0;
        buttonTitles_.push_back(*destructiveButtonTitle);
    }
    for (auto& other : otherButtonTitles)
        buttonTitles_.push_back(std::move(other));
    if (cancelButtonTitle) {
        cancelButtonIndex_ = numberOfButtons();
        buttonTitles_.push_back(*cancelButtonTitle);
    }
}

std::shared_ptr<ActionSheet> ActionSheet::create(std::string title, ActionSheetDelegate* delegate,
                                                 std::optional<std::string> cancelButtonTitle,
                                                 std::optional<std::string> destructiveButtonTitle,
                                                 std::vector<std::string> otherButtonTitles) {
    return std::make_shared<ActionSheet>(std::move(title), delegate, std::move(cancelButtonTitle),
                                         std::move(destructiveButtonTitle), std::move(otherButtonTitles));
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelButtonIndex_ && i != destructiveButtonIndex_) return i;
    return -1;
}

void ActionSheet::showInView(View* view) {
    present(view ? view->window() : nullptr);
}

void ActionSheet::build(const Rect& screen) {
    const bool tablet = Device::isTablet();
    outsideTapCancels_ = tablet;
    const bool dark = style_ == ActionSheetStyle::BlackOpaque || style_ == ActionSheetStyle::BlackTranslucent;
    setBackgroundColor(tablet ? Color::clear() : Color::gray(0.0, 0.4));
    auto panel = std::make_shared<View>();
    panel->setBackgroundColor(dark ? Color::gray(0.0, style_ == ActionSheetStyle::BlackOpaque ? 1.0 : 0.8)
                                   : Color::rgba(0.36, 0.40, 0.50, 0.95));

    const double width = tablet ? kTabletWidth : screen.width();
    const double inner = width - 2 * kMargin;
    double y = kSpacing * 2;
    if (!title_.empty()) {
        auto label = overlay::makeLabel(title_, Font::systemFont(13.0), inner);
        label->setFrame(Rect(kMargin, y, inner, label->frame().size.height));
        y += label->frame().size.height + kSpacing;
        panel->addSubview(label);
    }
    for (int i = 0; i < numberOfButtons(); ++i) {
        const bool cancel = i == cancelButtonIndex_;
        if (cancel && tablet) continue; // the tablet's sheet ends with a tap outside instead
        if (cancel) y += kSpacing;      // set apart from the choices
        addButton(*panel, i, Rect(kMargin, y, inner, kButtonHeight), cancel, i == destructiveButtonIndex_);
        y += kButtonHeight + kSpacing;
    }
    y += kSpacing;
    if (tablet) {
        panel->setFrame(Rect(std::round((screen.width() - width) / 2.0),
                             std::round((screen.height() - y) / 2.0), width, y));
    } else {
        panel->setFrame(Rect(0, screen.height() - y, width, y));
    }
    addSubview(panel);
}

void ActionSheet::touchesEnded(const TouchSet& touches, const Event&) {
    if (!isVisible() || !outsideTapCancels_) return;
    for (Touch* touch : touches) {
        if (touch->view() == this) { // began on the screen around the box
            pressed(cancelButtonIndex_);
            return;
        }
    }
}

void ActionSheet::clicked(int index) {
    if (delegate_) delegate_->actionSheetClickedButtonAtIndex(*this, index);
}

void ActionSheet::willDismiss(int index) {
    if (delegate_) delegate_->actionSheetWillDismissWithButtonIndex(*this, index);
}

void ActionSheet::didDismiss(int index) {
    if (delegate_) delegate_->actionSheetDidDismissWithButtonIndex(*this, index);
}

} // namespace plat
