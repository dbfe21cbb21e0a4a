#pragma once
// The one thing the software renderer needs from a font library: lines of text turned into
// pixels. A backend supplies it (platform/ui/backends/sdl_ttf); the renderer does the
// layout, colour and caching itself.
//
// Gives: line metrics, the width of a line and the line's coverage as an image, for the
// system font and the bold system font at a pixel size (a backend may shape the line and
// order its right-to-left runs: the SDL2_ttf one does). Leaves out: kerning across lines,
// font families.
#include "platform/graphics/Image.h"

#include <string>

namespace plat {

class TextRasterizer {
  public:
    virtual ~TextRasterizer() = default;

    struct LineMetrics {
        int height = 0;   // rows of one rendered line
        int lineSkip = 0; // distance from one line's top to the next line's top
    };
    virtual LineMetrics metrics(int pixelSize, bool bold) = 0;
    // Width in pixels of one line of UTF-8 text.
    virtual int measure(const std::string& text, int pixelSize, bool bold) = 0;
    // One line as coverage: premultiplied white whose alpha is the ink, metrics().height
    // rows tall. Empty text gives an empty image.
    virtual Image renderLine(const std::string& text, int pixelSize, bool bold) = 0;
};

} // namespace plat
