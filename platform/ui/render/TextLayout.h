#pragma once
// Breaking text into the lines a text box shows.
//
// Gives: word wrapping, paragraph breaks and truncation (a tail "…", or the end of the
// text kept for a field being typed into), measured in pixels by the caller's function
// so the rule is testable without a font. Leaves out: hyphenation, bidirectional
// reordering and shaping (the rasterizer's), glyph positions.
#include <functional>
#include <string>
#include <vector>

namespace plat {

enum class TextOverflow {
    TruncateTail, // the last line shown ends in "…" when text is left over
    KeepEnd,      // one line that shows the end of the text (a text field being typed into)
};

struct TextLayoutRules {
    int width = 0;     // pixels available for a line
    int maxLines = 1;  // at least 1
    bool wrap = false; // false: one line, paragraph breaks shown as spaces
    TextOverflow overflow = TextOverflow::TruncateTail;
};

using TextMeasure = std::function<int(const std::string&)>;

std::vector<std::string> layoutLines(const std::string& text, const TextLayoutRules& rules,
                                     const TextMeasure& measure);

} // namespace plat
