#pragma once
// SDL2_ttf backend of the renderer's text: the system font and its bold face from Debian's
// DejaVu Sans, with fallback faces from Debian for the scripts and symbols DejaVu lacks,
// shaped by SDL2_ttf's HarfBuzz and ordered by FriBidi, rasterised with anti-aliasing into
// coverage images.
//
// Gives: TextRasterizer (metrics, widths, lines) at any pixel size, fonts opened once per
// size and kept (up to 96 at once, then all closed between two calls); Arabic joined and
// Indic scripts shaped (each run with its script and direction), right-to-left runs
// (Arabic, Hebrew) ordered by the bidirectional algorithm, characters the system font
// lacks drawn from the first fallback face that has them (a face may claim scripts it
// draws better than DejaVu: Noto Sans Arabic UI claims Arabic), on the system font's
// baseline; a missing fallback file is skipped. Safe to share between threads (one lock
// around the font library).
// Leaves out: colour emoji (Symbola draws them in the text's colour), kerning across
// runs, hinting that differs per size, vertical text, fonts other than these faces.
#include "platform/ui/render/TextRasterizer.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat::sdl_ttf {

struct FallbackFace {
    std::string regular;
    std::string bold;                // "": the regular face, emboldened
    std::vector<std::string> claims; // ISO 15924 scripts drawn from this face before the system font
};

// Debian's faces, from the packages scripts/install-deps installs: Noto UI faces (Arabic
// and the scripts of South and South-East Asia), WenQuanYi Micro Hei (Chinese, Japanese,
// Korean), Symbola (emoji and symbols).
std::vector<FallbackFace> debianFallbackFaces();

struct FontFiles {
    std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::vector<FallbackFace> fallbacks = debianFallbackFaces();
};

// Opens both system faces now; throws std::runtime_error naming the font file that cannot
// be opened and why. Fallback faces open when a character first needs them.
std::shared_ptr<TextRasterizer> makeTextRasterizer(const FontFiles& files = {});

} // namespace plat::sdl_ttf
