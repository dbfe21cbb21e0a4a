#include "platform/ui/AlertView.h"

#include "platform/foundation/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/OverlayParts.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

constexpr double kBoxWidth = 284.0;
constexpr double kMargin = 12.0;
constexpr double kButtonHeight = 43.0;

// Alerts shown while no window is key: held here until dismissed.
std::vector<std::shared_ptr<View>>& offscreen() {
    static std::vector<std::shared_ptr<View>> alerts;
    return alerts;
}

} // namespace

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(delegate) {
    if (cancelButtonTitle) {
        cancelButtonIndex_ = 0;
        buttonTitles_.push_back(*cancelButtonTitle);
    }
    for (auto& other : otherButtonTitles)
        buttonTitles_.push_back(std::move(other));
    setBackgroundColor(Color::gray(0.0, 0.4));
}

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
                                             AlertViewDelegate* delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
    return std::make_shared<AlertView>(std::move(title), std::move(message), delegate,
                                       std::move(cancelButtonTitle), std::move(otherButtonTitles));
}

int AlertView::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    return numberOfButtons() - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttonTitles_[static_cast<size_t>(index)]
                                                   : std::string();
}

int AlertView::firstOtherButtonIndex() const {
    const int first = cancelButtonIndex_ == 0 ? 1 : 0;
    return first < numberOfButtons() ? first : -1;
}

Button* AlertView::buttonAtIndex(int index) const {
    return visible_ && index >= 0 && index < static_cast<int>(buttons_.size())
               ? buttons_[static_cast<size_t>(index)]
               : nullptr;
}

void AlertView::build(const Rect& screen) {
    while (!subviews().empty())
        subviews().back()->removeFromSuperview();
    buttons_.assign(buttonTitles_.size(), nullptr);

    auto box = std::make_shared<View>();
    box->setBackgroundColor(Color::rgba(0.05, 0.10, 0.30, 0.92));
    const double inner = kBoxWidth - 2 * kMargin;
    double y = kMargin;
    if (!title_.empty()) {
        auto label = overlay::makeLabel(title_, Font::boldSystemFont(17.0), inner);
        label->setFrame(Rect(kMargin, y, inner, label->frame().size.height));
        y += label->frame().size.height + 6.0;
        box->addSubview(label);
    }
    if (!message_.empty()) {
        auto label = overlay::makeLabel(message_, Font::systemFont(15.0), inner);
        label->setFrame(Rect(kMargin, y, inner, label->frame().size.height));
        y += label->frame().size.height + 6.0;
        box->addSubview(label);
    }
    y += 6.0;
    const int count = numberOfButtons();
    auto add = [&](int index, const Rect& frame) {
        const auto role =
            index == cancelButtonIndex_ ? overlay::ButtonRole::Cancel : overlay::ButtonRole::Plain;
        std::weak_ptr<View> self = weak_from_this();
        auto button =
            overlay::makeButton(buttonTitles_[static_cast<size_t>(index)], role, frame, [self, index] {
                if (auto alert = std::static_pointer_cast<AlertView>(self.lock())) alert->pressed(index);
            });
        buttons_[static_cast<size_t>(index)] = button.get();
        box->addSubview(button);
    };
    if (count == 2) { // side by side, the cancel button on the left
        const double width = (inner - kMargin) / 2.0;
        add(0, Rect(kMargin, y, width, kButtonHeight));
        add(1, Rect(kMargin * 2 + width, y, width, kButtonHeight));
        y += kButtonHeight + kMargin;
    } else { // stacked, the cancel button at the bottom
        for (int i = 0; i < count; ++i) {
            if (i == cancelButtonIndex_) continue;
            add(i, Rect(kMargin, y, inner, kButtonHeight));
            y += kButtonHeight + 8.0;
        }
        if (cancelButtonIndex_ >= 0) {
            add(cancelButtonIndex_, Rect(kMargin, y, inner, kButtonHeight));
            y += kButtonHeight + 8.0;
        }
        y += kMargin - 8.0;
    }
    box->setFrame(Rect(std::round((screen.width() - kBoxWidth) / 2.0),
                       std::round((screen.height() - y) / 2.0), kBoxWidth, y));
    addSubview(box);
}

void AlertView::show() {
    if (visible_) return;
    Window* window = Application::sharedApplication().keyWindow();
    build(window ? window->bounds() : Device::screenBounds());
    visible_ = true;
    if (window) {
        window->presentOverlay(shared_from_this());
    } else {
        setFrame(Device::screenBounds());
        offscreen().push_back(shared_from_this());
    }
}

void AlertView::pressed(int index) {
    auto keep = shared_from_this();
    if (!visible_) return;
    if (delegate_) delegate_->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool) {
    if (!visible_) return;
    auto keep = shared_from_this();
    if (delegate_) delegate_->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
    visible_ = false;
    if (Window* window = this->window()) window->dismissOverlay(this);
    std::erase(offscreen(), keep);
    buttons_.clear();
    if (delegate_) delegate_->alertViewDidDismissWithButtonIndex(*this, buttonIndex);
}

} // namespace plat
