#include "platform/ui/TextView.h"

#include "platform/ui/TextField.h"
#include "platform/ui/Touch.h"

namespace plat {

TextView::TextView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::white());
}

void TextView::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    changed();
}

void TextView::setFont(const Font& font) {
    font_ = font;
    changed();
}

void TextView::setTextColor(const Color& color) {
    textColor_ = color;
    changed();
}

void TextView::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    changed();
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable) resignFirstResponder();
}

bool TextView::canBecomeFirstResponder() const {
    return editable_ && (!delegate_ || delegate_->textViewShouldBeginEditing(const_cast<TextView&>(*this)));
}

bool TextView::canResignFirstResponder() const {
    return !delegate_ || delegate_->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    changed();
    if (delegate_) delegate_->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
    changed();
    if (delegate_) delegate_->textViewDidEndEditing(*this);
}

void TextView::replaceEnd(size_t length, const std::string& replacement) {
    const size_t location = text_.size() - length;
    if (delegate_ && !delegate_->textViewShouldChangeTextInRange(*this, location, length, replacement))
        return;
    text_.replace(location, length, replacement);
    changed();
    if (delegate_) delegate_->textViewDidChange(*this);
}

void TextView::insertText(const std::string& text) {
    if (isEditing()) replaceEnd(0, text);
}

void TextView::deleteBackward() {
    if (isEditing() && !text_.empty()) replaceEnd(lastCharacterLength(text_), std::string());
}

void TextView::touchesEnded(const TouchSet& touches, const Event&) {
    if (editable_ && !touches.empty() && pointInside(touches.front()->locationInView(this)))
        becomeFirstResponder();
}

} // namespace plat
