#include "platform/ui/TextView.h"

#include "platform/ui/TextMeasure.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

// A finger that moves further than this scrolls instead of tapping.
constexpr double kTextDragThreshold = 10.0;

} // namespace

TextView::TextView(const Rect& frame) : View(frame), TextContent(static_cast<View&>(*this)) {
    setBackgroundColor(Color::white());
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable) resignFirstResponder();
}

// ---- Scrolling ----

Size TextView::contentSize() const {
    const double width = frame().size.width;
    const double textWidth = std::max(0.0, width - 2 * kTextInset);
    if (!measured_ || measured_->width != textWidth || measured_->font != font() || measured_->text != text())
        measured_ = Measured{text(), font(), textWidth, wrappedTextHeight(text(), font(), textWidth)};
    return Size{width, measured_->height + 2 * kTextInset};
}

double TextView::largestOffset() const {
    return std::max(0.0, contentSize().height - frame().size.height);
}

Point TextView::contentOffset() const {
    return Point{0.0, std::clamp(offsetY_, 0.0, largestOffset())};
}

void TextView::setContentOffset(Point offset) {
    const double before = contentOffset().y;
    offsetY_ = std::clamp(offset.y, 0.0, largestOffset());
    if (offsetY_ != before) changed();
}

bool TextView::scrollContentBy(double dy) {
    const double before = contentOffset().y;
    setContentOffset(Point{0.0, before + dy});
    return contentOffset().y != before;
}

bool TextView::canScrollContent() const {
    return largestOffset() > 0.0;
}

// The caret stands at the end of the text: typing keeps it in sight.
void TextView::scrollToEnd() {
    setContentOffset(Point{0.0, largestOffset()});
}

// ---- Editing ----

bool TextView::canBecomeFirstResponder() const {
    return editable_ && (!delegate_ || delegate_->textViewShouldBeginEditing(const_cast<TextView&>(*this)));
}

bool TextView::canResignFirstResponder() const {
    return !delegate_ || delegate_->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    changed();
    scrollToEnd();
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
    if (!isEditing() || !appendText(text, approval())) return;
    scrollToEnd();
    if (delegate_) delegate_->textViewDidChange(*this);
}

void TextView::deleteBackward() {
    if (!isEditing() || !deleteLastCharacter(approval())) return;
    scrollToEnd();
    if (delegate_) delegate_->textViewDidChange(*this);
}

// ---- Touches ----

void TextView::touchesBegan(const TouchSet& touches, const Event&) {
    if (touch_ || touches.empty()) return;
    touch_ = touches.front();
    touchStart_ = touch_->locationInView(this);
    touchStartOffset_ = contentOffset().y;
    dragging_ = false;
}

void TextView::touchesMoved(const TouchSet& touches, const Event&) {
    if (!touch_ || std::find(touches.begin(), touches.end(), touch_) == touches.end()) return;
    const Point at = touch_->locationInView(this);
    if (!dragging_ && std::hypot(at.x - touchStart_.x, at.y - touchStart_.y) < kTextDragThreshold) return;
    dragging_ = true;
    setContentOffset(Point{0.0, touchStartOffset_ + touchStart_.y - at.y});
}

void TextView::touchesEnded(const TouchSet& touches, const Event&) {
    if (!touch_ || std::find(touches.begin(), touches.end(), touch_) == touches.end()) return;
    const Point at = touch_->locationInView(this);
    touch_ = nullptr;
    if (!dragging_ && editable_ && pointInside(at)) becomeFirstResponder();
}

void TextView::touchesCancelled(const TouchSet& touches, const Event&) {
    if (touch_ && std::find(touches.begin(), touches.end(), touch_) != touches.end()) touch_ = nullptr;
}

} // namespace plat
