#include "platform/ui/ActionSheet.h"

#include "platform/foundation/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/OverlayParts.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

constexpr double kMargin = 20.0;
constexpr double kButtonHeight = 44.0;
constexpr double kSpacing = 8.0;
constexpr double kTabletWidth = 272.0;

std::vector<std::shared_ptr<View>>& offscreen() {
    static std::vector<std::shared_ptr<View>> sheets;
    return sheets;
}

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
    if (!otherButtonTitles.empty()) firstOtherButtonIndex_ = numberOfButtons();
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

int ActionSheet::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    const int index = numberOfButtons() - 1;
    if (firstOtherButtonIndex_ < 0 && index != cancelButtonIndex_ && index != destructiveButtonIndex_)
        firstOtherButtonIndex_ = index;
    return index;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttonTitles_[static_cast<size_t>(index)]
                                                   : std::string();
}

Button* ActionSheet::buttonAtIndex(int index) const {
    return visible_ && index >= 0 && index < static_cast<int>(buttons_.size())
               ? buttons_[static_cast<size_t>(index)]
               : nullptr;
}

void ActionSheet::build(const Rect& screen, bool tablet) {
    while (!subviews().empty())
        subviews().back()->removeFromSuperview();
    buttons_.assign(buttonTitles_.size(), nullptr);
    outsideTapCancels_ = tablet;

    const bool dark = style_ == ActionSheetStyle::BlackOpaque || style_ == ActionSheetStyle::BlackTranslucent;
    setBackgroundColor(tablet ? Color::clear() : Color::gray(0.0, 0.4));
    panel_ = std::make_shared<View>();
    panel_->setBackgroundColor(dark ? Color::gray(0.0, style_ == ActionSheetStyle::BlackOpaque ? 1.0 : 0.8)
                                    : Color::rgba(0.36, 0.40, 0.50, 0.95));

    const double width = tablet ? kTabletWidth : screen.width();
    const double inner = width - 2 * kMargin;
    double y = kSpacing * 2;
    if (!title_.empty()) {
        auto label = overlay::makeLabel(title_, Font::systemFont(13.0), inner);
        label->setFrame(Rect(kMargin, y, inner, label->frame().size.height));
        y += label->frame().size.height + kSpacing;
        panel_->addSubview(label);
    }
    for (int i = 0; i < numberOfButtons(); ++i) {
        const bool cancel = i == cancelButtonIndex_;
        if (cancel && tablet) continue; // the tablet's sheet ends with a tap outside instead
        if (cancel) y += kSpacing;      // set apart from the choices
        const auto role = cancel                         ? overlay::ButtonRole::Cancel
                          : i == destructiveButtonIndex_ ? overlay::ButtonRole::Destructive
                                                         : overlay::ButtonRole::Plain;
        std::weak_ptr<View> self = weak_from_this();
        auto button = overlay::makeButton(
            buttonTitles_[static_cast<size_t>(i)], role, Rect(kMargin, y, inner, kButtonHeight), [self, i] {
                if (auto sheet = std::static_pointer_cast<ActionSheet>(self.lock())) sheet->pressed(i);
            });
        buttons_[static_cast<size_t>(i)] = button.get();
        panel_->addSubview(button);
        y += kButtonHeight + kSpacing;
    }
    y += kSpacing;
    if (tablet) {
        panel_->setFrame(Rect(std::round((screen.width() - width) / 2.0),
                              std::round((screen.height() - y) / 2.0), width, y));
    } else {
        panel_->setFrame(Rect(0, screen.height() - y, width, y));
    }
    addSubview(panel_);
}

void ActionSheet::showInView(View* view) {
    if (visible_) return;
    Window* window = view ? view->window() : nullptr;
    if (!window) window = Application::sharedApplication().keyWindow();
    build(window ? window->bounds() : Device::screenBounds(), Device::isTablet());
    visible_ = true;
    if (window) {
        window->presentOverlay(shared_from_this());
    } else {
        setFrame(Device::screenBounds());
        offscreen().push_back(shared_from_this());
    }
}

void ActionSheet::touchesEnded(const TouchSet& touches, const Event&) {
    if (!visible_ || !outsideTapCancels_) return;
    for (Touch* touch : touches) {
        if (touch->view() == this) {
            pressed(cancelButtonIndex_);
            return;
        }
    }
}

void ActionSheet::pressed(int index) {
    auto keep = shared_from_this();
    if (!visible_) return;
    if (delegate_) delegate_->actionSheetClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool) {
    if (!visible_) return;
    auto keep = shared_from_this();
    if (delegate_) delegate_->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
    visible_ = false;
    if (Window* window = this->window()) window->dismissOverlay(this);
    std::erase(offscreen(), keep);
    buttons_.clear();
    panel_.reset();
    if (delegate_) delegate_->actionSheetDidDismissWithButtonIndex(*this, buttonIndex);
}

} // namespace plat
