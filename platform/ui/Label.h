#pragma once
// Labels: read-only text in the system font.
//
// Gives: text, font (system or bold system at a size), text colour, alignment and the
// number of lines (0 = as many as fit, wrapped at word boundaries by the renderer); no user
// interaction by default. The background starts clear (the phone's default was white;
// every label of this program sets its own). Leaves out: shadows, line-break modes,
// font shrinking, attributed text.
#include "platform/ui/TextContent.h"
#include "platform/ui/View.h"

namespace plat {

class Label : public View, public TextContent {
  public:
    explicit Label(const Rect& frame = Rect()) : View(frame), TextContent(static_cast<View&>(*this)) {
        setUserInteractionEnabled(false);
    }

    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines) {
        lines = lines < 0 ? 0 : lines;
        if (lines == numberOfLines_) return;
        numberOfLines_ = lines;
        changed();
    }

  private:
    int numberOfLines_ = 1;
};

} // namespace plat
