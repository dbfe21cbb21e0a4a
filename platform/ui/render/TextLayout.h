#pragma once
// Breaking text into the lines a text box shows: word wrapping, paragraph breaks and
// truncation, measured in pixels by the caller's function so the rule is testable without
// a font.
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
