/*
 * Draws lines of text and keeps what it renders. For each line, cutOf finds or builds a Cut, keyed
 * by text, size, weight and direction. A short line is one piece. A longer one is cut lazily:
 * measureUntil measures pieces only as far as the clip reaches, and drawPiece renders, tints and
 * keeps each piece the first time it shows. The Cuts and the drawn images share one byte budget,
 * mostBytes_. When a new entry would pass it, the older entries are cleared.
 */
#include "platform/ui/render/CachedTextLines.h"

#include "platform/graphics/ImageDrawing.h"
#include "platform/ui/render/TextCuts.h"

#include <algorithm>

namespace plat {

namespace {

// Bytes a kept entry costs besides its key and pixels.
constexpr size_t kEntryBytes = 64;

} // namespace

void CachedTextLines::draw(Image& target, const Line& line, int x, int y, double opacity,
                           const PixelRect& clip) {
    // Nothing is drawn for empty text or an empty visible area, and such lines get no Cut.
    const PixelRect visible = clip.intersection(target.bounds());
    if (line.text.empty() || visible.isEmpty()) return;
    Cut& cut = cutOf(line);
    if (y >= visible.y + visible.height || y + cut.height <= visible.y) return;
    // Right to left, a piece's x counts from the line's right edge.
    const int start = line.rightToLeft && cut.charsPerPiece ? x + cut.width : x;
    const int reach =
        line.rightToLeft && cut.charsPerPiece ? start - visible.x : visible.x + visible.width - x;
    if (reach <= 0) return;
    // Pieces measured in earlier frames are kept; this only extends the Cut if the clip now
    // reaches further.
    measureUntil(cut, line, reach);
    for (size_t i = 0; i < cut.pieces.size(); ++i) {
        const Piece& piece = cut.pieces[i];
        // Example: start 600 and a piece with x 0 and width 80 give the span 520–600.
        const int left = line.rightToLeft && cut.charsPerPiece ? start - piece.x - piece.width : x + piece.x;
        // A whole line is small enough to draw unmeasured; the clip trims it.
        if (!cut.charsPerPiece || (left < visible.x + visible.width && left + piece.width > visible.x))
            drawPiece(target, cut, i, line, left, y, opacity, visible);
    }
}

CachedTextLines::Cut& CachedTextLines::cutOf(const Line& line) {
    // The '\0' keeps the text from running into the size digits. The 'b'/'r' and '<'/'>'
    // characters keep bold and direction variants apart.
    std::string key = line.text;
    key += '\0';
    key += std::to_string(line.pixelSize);
    key += line.bold ? 'b' : 'r';
    key += line.rightToLeft ? '<' : '>';
    if (auto found = cuts_.find(key); found != cuts_.end()) return found->second;
    const size_t bytes = key.size() + kEntryBytes;
    // Both maps are cleared together because drawn_ keys carry Cut ids. nextId_ keeps counting, so
    // a rebuilt Cut never takes an old id.
    if (cutBytes_ + drawnBytes_ + bytes > mostBytes_) {
        cuts_.clear();
        drawn_.clear();
        cutBytes_ = drawnBytes_ = 0;
    }
    Cut cut;
    cut.id = nextId_++;
    cut.height = text_.metrics(line.pixelSize, line.bold).height;
    // A glyph is seldom wider than its size: a line that cannot pass the piece's pixels
    // stays whole (and unmeasured: rendering it measures it).
    const size_t glyphPixels = size_t(std::max(1, line.pixelSize)) * size_t(std::max(1, cut.height));
    const size_t chars =
        std::min(kPiecePixels / glyphPixels, kPieceWidth / size_t(std::max(1, line.pixelSize)));
    if (charactersIn(line.text) > chars) {
        cut.charsPerPiece = std::max<size_t>(1, chars);
        // Right-to-left pieces are placed from the line's right edge, so the whole width has to be
        // known up front.
        if (line.rightToLeft) cut.width = text_.measure(line.text, line.pixelSize, line.bold);
    } else {
        // The single piece covers every byte, with width 0. With measuredTo already at the end,
        // measureUntil adds nothing, and draw skips its bounds test for it.
        cut.pieces.push_back({0, line.text.size(), 0, 0});
        cut.measuredTo = line.text.size();
    }
    cutBytes_ += bytes;
    return cuts_.emplace(std::move(key), std::move(cut)).first->second;
}

// Cuts the line into pieces, measuring them, until they pass `reach` pixels from its start.
void CachedTextLines::measureUntil(Cut& cut, const Line& line, int reach) {
    // Measuring resumes at the right end of the last piece.
    int x = cut.pieces.empty() ? 0 : cut.pieces.back().x + cut.pieces.back().width;
    while (cut.measuredTo < line.text.size() && x < reach) {
        // Ends come from textPieceEnd, which cuts only between characters. Each new Piece adds to
        // cutBytes_ without a budget check here; later insertions account for it.
        const size_t end = textPieceEnd(line.text, cut.measuredTo, cut.charsPerPiece);
        const size_t length = end - cut.measuredTo;
        const int width = text_.measure(line.text.substr(cut.measuredTo, length), line.pixelSize, line.bold);
        cut.pieces.push_back({cut.measuredTo, length, x, width});
        cutBytes_ += sizeof(Piece);
        cut.measuredTo = end;
        x += width;
    }
}

void CachedTextLines::drawPiece(Image& target, const Cut& cut, size_t index, const Line& line, int x, int y,
                                double opacity, const PixelRect& clip) {
    const Piece& piece = cut.pieces[index];
    // The colour is part of the key because the tint is baked into the image. The Cut id ties the
    // image to one text, size, weight and direction.
    const std::string key =
        std::to_string(cut.id) + ',' + std::to_string(index) + ',' + std::to_string(line.colour);
    auto found = drawn_.find(key);
    if (found == drawn_.end()) {
        // When the one piece is the whole line, the text is passed as is instead of a copied
        // substring.
        Image image = text_.renderLine(piece.begin == 0 && piece.length == line.text.size()
                                           ? line.text
                                           : line.text.substr(piece.begin, piece.length),
                                       line.pixelSize, line.bold);
        tint(image, line.colour);
        const size_t bytes = key.size() + kEntryBytes + image.byteCount();
        // Drawn images are dropped first and the Cuts kept. If the Cuts alone still leave no room,
        // the piece is drawn once and not kept.
        if (drawnBytes_ + cutBytes_ + bytes > mostBytes_) {
            drawn_.clear();
            drawnBytes_ = 0;
        }
        if (drawnBytes_ + cutBytes_ + bytes > mostBytes_) { // the cuts alone fill the room
            drawImage(target, image, x, y, opacity, clip);
            return;
        }
        drawnBytes_ += bytes;
        found = drawn_.emplace(key, std::move(image)).first;
    }
    drawImage(target, found->second, x, y, opacity, clip);
}

} // namespace plat
