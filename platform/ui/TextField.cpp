#include "platform/ui/TextField.h"

#include "platform/ui/Touch.h"

#include <algorithm>

namespace plat {

size_t lastCharacterLength(const std::string& text) {
    size_t length = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        ++length;
        if ((static_cast<unsigned char>(*it) & 0xC0) != 0x80) break; // not a continuation byte
    }
    return length;
}

TextField::TextField(const Rect& frame) : Control(frame) {}

void TextField::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    changed();
}

void TextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    changed();
}

void TextField::setFont(const Font& font) {
    font_ = font;
    changed();
}

void TextField::setTextColor(const Color& color) {
    textColor_ = color;
    changed();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    changed();
}

void TextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    changed();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    borderStyle_ = style;
    changed();
}

std::string TextField::displayText() const {
    if (!secure_) return text_;
    std::string bullets;
    for (char c : text_)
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

void TextField::replaceEnd(size_t length, const std::string& replacement) {
    const size_t location = text_.size() - length;
    if (delegate_ && !delegate_->textFieldShouldChangeCharactersInRange(*this, location, length, replacement))
        return;
    text_.replace(location, length, replacement);
    changed();
    sendActions(ControlEvent::EditingChanged);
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
    replaceEnd(0, line);
}

void TextField::deleteBackward() {
    if (!isEditing() || text_.empty()) return;
    replaceEnd(lastCharacterLength(text_), std::string());
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event) {
    const bool inside =
        isTracking() && !touches.empty() && pointInside(touches.front()->locationInView(this));
    Control::touchesEnded(touches, event);
    if (inside) becomeFirstResponder();
}

} // namespace plat
