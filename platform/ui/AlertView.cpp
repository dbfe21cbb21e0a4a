/*
 * Builds and drives a modal alert. The constructor orders the button titles, and build lays out a
 * fixed-width box of title, message and buttons centred on the given screen rect. keyPressed maps
 * Return and Escape to a button index. The box is sized from measured text heights; when it would
 * not fit the screen, only the message shrinks and is shown in a non-editable text view that
 * scrolls. Presses, dismissal and the overlay level belong to the OverlayView base, which calls
 * clicked, willDismiss and didDismiss, and each of these only forwards to the delegate when one is
 * set.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/OverlayParts.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

// Every box is this wide whatever the screen, so text wraps to this width less a margin on each
// side, 260 points.
constexpr double kBoxWidth = 284.0;
constexpr double kAlertMargin = 12.0;
constexpr double kAlertButtonHeight = 43.0;
// Room left between a box as tall as the screen allows and the screen's edges.
constexpr double kScreenMargin = 20.0;
// Opaque, so that nothing behind shows through the text; the backdrop dims the rest.
constexpr Color kBoxColour = Color::rgba(0.05, 0.10, 0.30);
constexpr Color kBackdropColour = Color::gray(0.0, 0.55);

} // namespace

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(delegate) {
    // The cancel button takes index 0 only when its title is given. Otherwise cancelButtonIndex_
    // stays -1 and the other buttons start at 0.
    if (cancelButtonTitle) {
        cancelButtonIndex_ = 0;
        buttonTitles_.push_back(*cancelButtonTitle);
    }
    for (auto& other : otherButtonTitles)
        buttonTitles_.push_back(std::move(other));
    setBackgroundColor(kBackdropColour);
}

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
                                             AlertViewDelegate* delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
    return std::make_shared<AlertView>(std::move(title), std::move(message), delegate,
                                       std::move(cancelButtonTitle), std::move(otherButtonTitles));
}

int AlertView::firstOtherButtonIndex() const {
    // With a cancel button the others start at 1, else at 0. The result is -1 when no such button
    // exists, as for an alert whose only button is its cancel button (1 < 1 fails).
    const int first = cancelButtonIndex_ == 0 ? 1 : 0;
    return first < numberOfButtons() ? first : -1;
}

void AlertView::build(const Rect& screen) {
    auto box = std::make_shared<View>();
    box->setBackgroundColor(kBoxColour);
    const double inner = kBoxWidth - 2 * kAlertMargin;
    const Font titleFont = Font::boldSystemFont(17.0), messageFont = Font::systemFont(15.0);
    const double titleHeight = title_.empty() ? 0.0 : wrappedTextHeight(title_, titleFont, inner);
    double messageHeight = message_.empty() ? 0.0 : wrappedTextHeight(message_, messageFont, inner);

    const int count = numberOfButtons();
    // Must match the y advance in the layout below: one button gives 43 + 8 + 12 - 8 = 55, two
    // side by side give 43 + 12 = 55, three stacked give 3 × 51 + 4 = 157, and none gives 4.
    const double buttonsHeight = count == 2   ? kAlertButtonHeight + kAlertMargin
                                 : count == 0 ? kAlertMargin - 8.0
                                              : count * (kAlertButtonHeight + 8.0) + kAlertMargin - 8.0;
    // A text block adds 6 points of gap below it only when it has any height.
    const auto textHeight = [](double height) { return height > 0.0 ? height + 6.0 : 0.0; };
    const double height =
        kAlertMargin + textHeight(titleHeight) + textHeight(messageHeight) + 6.0 + buttonsHeight;
    // A message too long for the screen scrolls in what room the screen leaves.
    const double room = screen.height() - 2 * kScreenMargin;
    const bool scrolls = height > room && !message_.empty();
    // Only the message shrinks, by the whole excess, and never below one button height. On a
    // 480-high screen the room is 440; a 21-high title, a 600-high message and two buttons give 12
    // + 27 + 606 + 6 + 55 = 706, so the message becomes 600 − 266 = 334 and the box 440. If the
    // title and buttons alone overflow, the floor keeps the box taller than the room.
    if (scrolls) messageHeight = std::max(kAlertButtonHeight, messageHeight - (height - room));

    double y = kAlertMargin;
    if (!title_.empty()) {
        auto label = overlay::makeLabel(title_, titleFont, inner);
        label->setFrame(Rect(kAlertMargin, y, inner, titleHeight));
        box->addSubview(label);
        y += textHeight(titleHeight);
    }
    if (scrolls) {
        // The text view's own insets line its text up with the title's.
        auto text = std::make_shared<TextView>(
            Rect(kAlertMargin - TextView::kTextInset, y - TextView::kTextInset,
                 inner + 2 * TextView::kTextInset, messageHeight + 2 * TextView::kTextInset));
        text->setEditable(false);
        text->setBackgroundColor(Color::clear());
        text->setText(message_);
        text->setFont(messageFont);
        text->setTextColor(Color::white());
        text->setTextAlignment(TextAlignment::Center);
        box->addSubview(text);
        y += textHeight(messageHeight);
    } else if (!message_.empty()) {
        auto label = overlay::makeLabel(message_, messageFont, inner);
        label->setFrame(Rect(kAlertMargin, y, inner, messageHeight));
        box->addSubview(label);
        y += textHeight(messageHeight);
    }
    y += 6.0;
    // With two buttons, index 0 sits on the left and is drawn as the cancel button only when it is
    // one.
    if (count == 2) { // side by side, the cancel button on the left
        const double width = (inner - kAlertMargin) / 2.0;
        addButton(*box, 0, Rect(kAlertMargin, y, width, kAlertButtonHeight), cancelButtonIndex_ == 0, false);
        addButton(*box, 1, Rect(kAlertMargin * 2 + width, y, width, kAlertButtonHeight), false, false);
        y += kAlertButtonHeight + kAlertMargin;
    } else { // stacked, the cancel button at the bottom
        for (int i = 0; i < count; ++i) {
            // Other buttons go top to bottom in index order, skipping the cancel button so that it
            // can be placed last.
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
    // Here y holds the box's full height. The box is centred and rounded to whole points, e.g. x =
    // 18 on a 320-wide screen.
    box->setFrame(Rect(std::round((screen.width() - kBoxWidth) / 2.0),
                       std::round((screen.height() - y) / 2.0), kBoxWidth, y));
    addSubview(box);
}

bool AlertView::keyPressed(Key key) {
    const int count = numberOfButtons();
    int index = -1;
    // Return falls back to the cancel button, which may be -1, in which case nothing is pressed.
    if (key == Key::Return)
        index = firstOtherButtonIndex() >= 0 ? firstOtherButtonIndex() : cancelButtonIndex_;
    // Without a cancel button, Escape presses a lone button but does nothing when there are
    // several.
    if (key == Key::Escape) index = cancelButtonIndex_ >= 0 ? cancelButtonIndex_ : count == 1 ? 0 : -1;
    // Returning false, including when the alert is hidden, lets the key go on to other views.
    if (index < 0 || !isVisible()) return false;
    pressed(index);
    return true;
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
