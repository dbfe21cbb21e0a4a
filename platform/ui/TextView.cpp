#include "platform/ui/TextView.h"

#include "platform/ui/Touch.h"

namespace plat {

TextView::TextView(const Rect& frame) : View(frame), TextContent(static_cast<View&>(*this)) {
    setBackgroundColor(Color::white());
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

TextContent::Approval TextView::approval() {
    if (!delegate_) return {};
    return [this](size_t location, size_t length, const std::string& replacement) {
        return delegate_->textViewShouldChangeTextInRange(*this, location, length, replacement);
    };
}

void TextView::insertText(const std::string& text) {
    if (isEditing() && appendText(text, approval()) && delegate_) delegate_->textViewDidChange(*this);
}

void TextView::deleteBackward() {
    if (isEditing() && deleteLastCharacter(approval()) && delegate_) delegate_->textViewDidChange(*this);
}

void TextView::touchesEnded(const TouchSet& touches, const Event&) {
    if (editable_ && !touches.empty() && pointInside(touches.front()->locationInView(this)))
        becomeFirstResponder();
}

} // namespace plat
