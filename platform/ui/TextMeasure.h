#pragma once
// How tall text is once wrapped, for views that size or scroll by their text (alerts,
// text views).
//
// Gives: the height through the measurer a front end installs from its renderer's own
// text, so that the views and the drawing agree on every line; without one, an estimate
// from average glyph widths stands in (the renderer then wraps the real glyphs inside
// whatever room it gets). Leaves out: widths of single lines, line positions, fonts
// (the renderer's).
#include "platform/ui/ViewTypes.h"

#include <string>

namespace plat {

class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    // Height in points of `text` in `font` wrapped to `width` points, every line shown.
    virtual double wrappedTextHeight(const std::string& text, const Font& font, double width) = 0;
};

// None until a front end (or a test) installs one. Not owned. Main thread.
TextMeasurer* installedTextMeasurer();
void installTextMeasurer(TextMeasurer* measurer);

// By the installed measurer, else estimated.
double wrappedTextHeight(const std::string& text, const Font& font, double width);
double estimatedWrappedTextHeight(const std::string& text, const Font& font, double width);

} // namespace plat
