#pragma once
// Labels: read-only text in the system font.
//
// Gives: text, font (system or bold system at a size), text colour, alignment and the
// number of lines (0 = as many as fit, wrapped at word boundaries by the renderer); no user
// interaction by default. The background starts clear (the phone's default was white;
// every label of this program sets its own). Leaves out: shadows, line-break modes,
// font shrinking, attributed text.
#include "platform/ui/View.h"

#include <string>

namespace plat {

class Label : public View {
  public:
    explicit Label(const Rect& frame = Rect());

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);

  private:
    std::string text_;
    Font font_ = Font::systemFont(17.0);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    int numberOfLines_ = 1;
};

} // namespace plat
