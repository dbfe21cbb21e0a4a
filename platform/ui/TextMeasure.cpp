#include "platform/ui/TextMeasure.h"

#include <algorithm>
#include <cmath>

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
    const double perLine = std::max(1.0, std::floor(width / glyphWidth));
    double lines = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t characters = 0;
        for (size_t i = start; i < end; ++i)
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
        lines += std::max(1.0, std::ceil(static_cast<double>(characters) / perLine));
        start = end + 1;
    }
    return lines * lineHeight;
}

} // namespace plat
