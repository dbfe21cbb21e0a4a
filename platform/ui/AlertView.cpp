#include "platform/ui/AlertView.h"

#include "platform/ui/OverlayParts.h"

#include <cmath>

namespace plat {

namespace {

constexpr double kBoxWidth = 284.0;
constexpr double kAlertMargin = 12.0;
constexpr double kAlertButtonHeight = 43.0;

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

int AlertView::firstOtherButtonIndex() const {
    const int first = cancelButtonIndex_ == 0 ? 1 : 0;
    return first < numberOfButtons() ? first : -1;
}

void AlertView::build(const Rect& screen) {
    auto box = std::make_shared<View>();
    box->setBackgroundColor(Color::rgba(0.05, 0.10, 0.30, 0.92));
    const double inner = kBoxWidth - 2 * kAlertMargin;
    double y = kAlertMargin;
    auto addText = [&](const std::string& text, const Font& font) {
        if (text.empty()) return;
        auto label = overlay::makeLabel(text, font, inner);
        label->setFrame(Rect(kAlertMargin, y, inner, label->frame().size.height));
        y += label->frame().size.height + 6.0;
        box->addSubview(label);
    };
    addText(title_, Font::boldSystemFont(17.0));
    addText(message_, Font::systemFont(15.0));
    y += 6.0;
    const int count = numberOfButtons();
    if (count == 2) { // side by side, the cancel button on the left
        const double width = (inner - kAlertMargin) / 2.0;
        addButton(*box, 0, Rect(kAlertMargin, y, width, kAlertButtonHeight), cancelButtonIndex_ == 0, false);
        addButton(*box, 1, Rect(kAlertMargin * 2 + width, y, width, kAlertButtonHeight), false, false);
        y += kAlertButtonHeight + kAlertMargin;
    } else { // stacked, the cancel button at the bottom
        for (int i = 0; i < count; ++i) {
            if (i == cancelButtonIndex_) continue;
            addButton(*box, i, Rect(kAlertMargin, y, inner, kAlertButtonHeight), false, false);
            y += kAlertButtonHeight + 8.0;
        }
        if (cancelButtonIndex_ >= 0) {
            addButton(*box, cancelButtonIndex_, Rect(kAlertMargin, y, inner, kAlertButtonHeight), true,
                      false);
            y += kAlertButtonHeight + 8.0;
        }
        y += kAlertMargin - 8.0;
    }
    box->setFrame(Rect(std::round((screen.width() - kBoxWidth) / 2.0),
                       std::round((screen.height() - y) / 2.0), kBoxWidth, y));
    addSubview(box);
}

void AlertView::clicked(int index) {
    if (delegate_) delegate_->alertViewClickedButtonAtIndex(*this, index);
}

void AlertView::willDismiss(int index) {
    if (delegate_) delegate_->alertViewWillDismissWithButtonIndex(*this, index);
}

void AlertView::didDismiss(int index) {
    if (delegate_) delegate_->alertViewDidDismissWithButtonIndex(*this, index);
}

} // namespace plat
