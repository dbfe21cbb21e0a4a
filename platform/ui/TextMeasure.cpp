#include "platform/ui/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace plat {

namespace {

TextMeasurer* gMeasurer = nullptr;

} // namespace

TextMeasurer* installedTextMeasurer() {
    return gMeasurer;
}

void installTextMeasurer(TextMeasurer* measurer) {
    gMeasurer = measurer;
}

double wrappedTextHeight(const std::string& text, const Font& font, double width) {
    return gMeasurer ? gMeasurer->wrappedTextHeight(text, font, width)
                     : estimatedWrappedTextHeight(text, font, width);
}

double estimatedWrappedTextHeight(const std::string& text, const Font& font, double width) {
    const double glyphWidth = font.size * (font.bold ? 0.58 : 0.52);
    const double lineHeight = std::ceil(font.size * 1.25);
    const size_t perLine = size_t(std::max(1.0, std::floor(width / glyphWidth)));
    auto characters = [](std::string_view part) {
        size_t count = 0;
        for (char c : part)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
        return count;
    };
    // Wrapped as the renderer wraps, at blanks, a word longer than a line broken within it
    // (counting characters, not pixels): a long word or name at a line's end costs a line.
    size_t lines = 0;
    std::string_view rest = text;
    for (;;) {
        const size_t newline = rest.find('\n');
        const std::string_view paragraph = rest.substr(0, newline);
        size_t used = 0; // characters on the current line
        ++lines;
        for (size_t start = 0; start <= paragraph.size();) {
            size_t end = paragraph.find(' ', start);
            if (end == std::string_view::npos) end = paragraph.size();
            size_t word = characters(paragraph.substr(start, end - start));
            start = end + 1;
            if (used > 0 && used + 1 + word <= perLine) {
                used += 1 + word;
                continue;
            }
            if (used > 0) ++lines;
            for (; word > perLine; word -= perLine)
                ++lines;
            used = word;
        }
        if (newline == std::string_view::npos) break;
        rest = rest.substr(newline + 1);
    }
    return double(lines) * lineHeight;
}

} // namespace plat
