#include "platform/ui/TextContent.h"

#include "platform/ui/View.h"

namespace plat {

namespace {

// Byte length of the last UTF-8 character of `text` (0 for empty text).
size_t lastCharacterLength(const std::string& text) {
    size_t length = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        ++length;
        if ((static_cast<unsigned char>(*it) & 0xC0) != 0x80) break; // not a continuation byte
    }
    return length;
}

} // namespace

void TextContent::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    view_.setNeedsDisplay();
}

void TextContent::setFont(const Font& font) {
    if (font == font_) return;
    font_ = font;
    view_.setNeedsDisplay();
}

void TextContent::setTextColor(const Color& color) {
    if (color == textColor_) return;
    textColor_ = color;
    view_.setNeedsDisplay();
}

void TextContent::setTextAlignment(TextAlignment alignment) {
    if (alignment == alignment_) return;
    alignment_ = alignment;
    view_.setNeedsDisplay();
}

bool TextContent::replaceEnd(size_t length, const std::string& replacement, const Approval& approve) {
    const size_t location = text_.size() - length;
    if (approve && !approve(location, length, replacement)) return false;
    text_.replace(location, length, replacement);
    view_.setNeedsDisplay();
    return true;
}

bool TextContent::appendText(const std::string& text, const Approval& approve) {
    return replaceEnd(0, text, approve);
}

bool TextContent::deleteLastCharacter(const Approval& approve) {
    return !text_.empty() && replaceEnd(lastCharacterLength(text_), std::string(), approve);
}

} // namespace plat
