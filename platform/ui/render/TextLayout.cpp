#include "platform/ui/render/TextLayout.h"

#include <algorithm>

namespace plat {

namespace {

const std::string kEllipsis = "\xE2\x80\xA6"; // "…"

// Byte offsets at which a UTF-8 character starts, plus the end of the text.
std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

// The largest n in [0, count] with fits(n) true, for fits that turns false once past a point.
template <class Fits> size_t largestFitting(size_t count, Fits fits) {
    size_t low = 0, high = count;
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

// The longest start of `text` that, followed by the ellipsis, fits the width.
std::string truncatedTail(const std::string& text, int width, const TextMeasure& measure) {
    const auto starts = characterStarts(text);
    const size_t keep = largestFitting(
        starts.size() - 1, [&](size_t n) { return measure(text.substr(0, starts[n]) + kEllipsis) <= width; });
    std::string head = text.substr(0, starts[keep]);
    while (!head.empty() && head.back() == ' ')
        head.pop_back();
    return head + kEllipsis;
}

std::string keptEnd(const std::string& text, int width, const TextMeasure& measure) {
    const auto starts = characterStarts(text);
    const size_t count = starts.size() - 1;
    const size_t keep =
        largestFitting(count, [&](size_t n) { return measure(text.substr(starts[count - n])) <= width; });
    return text.substr(starts[count - keep]);
}

std::string oneLine(const std::string& text, const TextLayoutRules& rules, const TextMeasure& measure) {
    if (measure(text) <= rules.width) return text;
    return rules.overflow == TextOverflow::KeepEnd ? keptEnd(text, rules.width, measure)
                                                   : truncatedTail(text, rules.width, measure);
}

// Greedy wrapping of one paragraph; a word wider than the line is broken between characters.
void wrapParagraph(const std::string& paragraph, int width, const TextMeasure& measure,
                   std::vector<std::string>& lines, size_t enough) {
    std::string current;
    size_t start = 0;
    while (start <= paragraph.size() && lines.size() < enough) {
        size_t end = paragraph.find(' ', start);
        if (end == std::string::npos) end = paragraph.size();
        std::string word = paragraph.substr(start, end - start);
        start = end + 1;
        const std::string candidate = current.empty() ? word : current + " " + word;
        if (measure(candidate) <= width) {
            current = candidate;
            continue;
        }
        if (!current.empty()) lines.push_back(current);
        current.clear();
        for (auto starts = characterStarts(word); starts.size() > 2 && measure(word) > width;
             starts = characterStarts(word)) {
            size_t fit = largestFitting(
                starts.size() - 1, [&](size_t n) { return measure(word.substr(0, starts[n])) <= width; });
            fit = std::max<size_t>(fit, 1); // at least one character a line, however narrow
            lines.push_back(word.substr(0, starts[fit]));
            word = word.substr(starts[fit]);
        }
        current = word;
    }
    lines.push_back(current);
}

} // namespace

std::vector<std::string> layoutLines(const std::string& text, const TextLayoutRules& rules,
                                     const TextMeasure& measure) {
    const size_t maxLines = static_cast<size_t>(std::max(1, rules.maxLines));
    if (!rules.wrap) {
        std::string flat = text;
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        return {oneLine(flat, rules, measure)};
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size() && lines.size() <= maxLines) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        wrapParagraph(text.substr(start, end - start), rules.width, measure, lines, maxLines + 1);
        start = end + 1;
    }
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        lines.back() = truncatedTail(lines.back(), rules.width, measure);
    }
    return lines;
}

} // namespace plat
