#pragma once
// SDL2_ttf backend of the renderer's text: the system font and its bold face from Debian's
// DejaVu Sans, rasterised with anti-aliasing into coverage images.
//
// Gives: TextRasterizer (metrics, widths, lines) at any pixel size, fonts opened once per
// size and kept; safe to share between threads (one lock around the font library).
// Leaves out: fallback to other fonts for missing glyphs (they show as boxes), shaping of
// complex scripts, hinting that differs per size, fonts other than the two faces.
#include "platform/ui/render/TextRasterizer.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace plat::sdl_ttf {

struct FontFiles {
    std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
};

// Opens both fonts now; throws std::runtime_error naming the font file that cannot be
// opened and why.
std::shared_ptr<TextRasterizer> makeTextRasterizer(const FontFiles& files = {});

} // namespace plat::sdl_ttf
