#pragma once
// Lines of text drawn in a colour through a clip, kept drawn between frames.
//
// Gives: only what the clip shows of a line is ever rendered: a line whose coverage
// could pass kPiecePixels, or kPieceWidth at one letter an em, is cut between characters
// (TextCuts.h) into pieces of about that size, measured as far as the clip reaches and
// rendered when the clip first shows them; the drawn pieces and the cuts are kept up to a
// number of bytes (past it they are dropped and made again when next seen). A right-to-
// left line's pieces run from the right.
// Leaves out: shaping and kerning across the cut between two pieces (only lines wider than
// a screen are cut), glyphs that reach outside their advance at a cut.
// Not thread-safe: one owner draws with it (the main thread).
#include "platform/graphics/Image.h"
#include "platform/ui/render/TextRasterizer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat {

class CachedTextLines {
  public:
    // Pixels of one piece's coverage and its width at one letter an em, past which a line
    // is cut (a glyph alone may pass them).
    static constexpr size_t kPiecePixels = size_t(1) << 20;
    static constexpr size_t kPieceWidth = 2048;

    CachedTextLines(TextRasterizer& text, size_t mostBytes) : text_(text), mostBytes_(mostBytes) {}

    struct Line {
        const std::string& text;
        int pixelSize;
        bool bold;
        bool rightToLeft;
        uint32_t colour; // premultiplied
    };
    // Draws `line` with its top-left corner at pixel (x, y) of `target`, nothing outside
    // `clip`.
    void draw(Image& target, const Line& line, int x, int y, double opacity, const PixelRect& clip);

  private:
    struct Piece {
        size_t begin, length; // bytes of the line's text
        int x, width;         // pixels from the line's start (its right edge if right to left)
    };
    struct Cut {
        uint64_t id = 0;
        int height = 0;
        size_t charsPerPiece = 0; // 0: the line is one piece
        int width = -1;           // the whole line's, measured only when needed
        std::vector<Piece> pieces;
        size_t measuredTo = 0; // bytes of text cut into pieces so far
    };

    Cut& cutOf(const Line& line);
    void measureUntil(Cut& cut, const Line& line, int reach);
    void drawPiece(Image& target, const Cut& cut, size_t index, const Line& line, int x, int y,
                   double opacity, const PixelRect& clip);

    TextRasterizer& text_;
    size_t mostBytes_;
    size_t drawnBytes_ = 0, cutBytes_ = 0;
    uint64_t nextId_ = 0;
    std::unordered_map<std::string, Cut> cuts_;
    std::unordered_map<std::string, Image> drawn_;
};

} // namespace plat
