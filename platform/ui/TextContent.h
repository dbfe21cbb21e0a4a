#pragma once
// The text a label, text field or text view shows.
//
// Gives: the text with its font, colour and alignment, and the end-of-text editing the
// keyboard does (the caret always stands at the end), a keyboard change asked of an
// approval first; every change redraws the view. Leaves out: a caret or selection elsewhere than at the
// end, attributed text, undo.
#include "platform/ui/ViewTypes.h"

#include <functional>
#include <string>

namespace plat {

class View;

class TextContent {
  public:
    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);

  protected:
    explicit TextContent(View& view) : view_(view) {}
    ~TextContent() = default;

    // Asked before a change: replace `length` bytes at byte offset `location` by `replacement`?
    using Approval = std::function<bool(size_t location, size_t length, const std::string& replacement)>;
    // Keyboard text at the end; false when refused.
    bool appendText(const std::string& text, const Approval& approve);
    // Removes the last character (all of its UTF-8 bytes); false when refused or empty.
    bool deleteLastCharacter(const Approval& approve);

  private:
    bool replaceEnd(size_t length, const std::string& replacement, const Approval& approve);

    View& view_;
    std::string text_;
    Font font_ = Font::systemFont(17.0);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
};

} // namespace plat
