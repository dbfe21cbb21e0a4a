#include "platform/ui/TextField.h"

#include "platform/ui/Touch.h"

#include <algorithm>

namespace plat {

TextField::TextField(const Rect& frame) : Control(frame), TextContent(static_cast<View&>(*this)) {}

void TextField::setPlaceholder(const std::string& placeholder) {
    if (placeholder == placeholder_) return;
    placeholder_ = placeholder;
    changed();
}

void TextField::setSecureTextEntry(bool secure) {
    if (secure == secure_) return;
    secure_ = secure;
    changed();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    if (style == borderStyle_) return;
    borderStyle_ = style;
    changed();
}

std::string TextField::displayText() const {
    if (!secure_) return text();
    std::string bullets;
    for (char c : text())
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) bullets += "\u2022";
    return bullets;
}

bool TextField::canBecomeFirstResponder() const {
    return isEnabled() &&
           (!delegate_ || delegate_->textFieldShouldBeginEditing(const_cast<TextField&>(*this)));
}

bool TextField::canResignFirstResponder() const {
    return !delegate_ || delegate_->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder() {
    changed();
    if (delegate_) delegate_->textFieldDidBeginEditing(*this);
    sendActions(ControlEvent::EditingDidBegin);
}

void TextField::didResignFirstResponder() {
    changed();
    if (delegate_) delegate_->textFieldDidEndEditing(*this);
    sendActions(ControlEvent::EditingDidEnd);
}

TextContent::Approval TextField::approval() {
    if (!delegate_) return {};
    return [this](size_t location, size_t length, const std::string& replacement) {
        return delegate_->textFieldShouldChangeCharactersInRange(*this, location, length, replacement);
    };
}

void TextField::insertText(const std::string& text) {
    if (!isEditing()) return;
    if (text == "\n") {
        const bool shouldReturn = !delegate_ || delegate_->textFieldShouldReturn(*this);
        if (shouldReturn && hasActions(ControlEvent::EditingDidEndOnExit)) {
            resignFirstResponder();
            sendActions(ControlEvent::EditingDidEndOnExit);
        }
        return;
    }
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' '); // one line only
    if (appendText(line, approval())) sendActions(ControlEvent::EditingChanged);
}

void TextField::deleteBackward() {
    if (isEditing() && deleteLastCharacter(approval())) sendActions(ControlEvent::EditingChanged);
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event) {
    const bool inside =
        isTracking() && !touches.empty() && pointInside(touches.front()->locationInView(this));
    Control::touchesEnded(touches, event);
    if (inside) becomeFirstResponder();
}

} // namespace plat
