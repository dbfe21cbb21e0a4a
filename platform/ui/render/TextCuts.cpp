#include "platform/ui/render/TextCuts.h"

#include <algorithm>

namespace plat {

namespace {

bool continuesByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The code point whose UTF-8 starts at `at`.
char32_t codePointAt(const std::string& text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (int k = 1; k < length && at + size_t(k) < text.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[at + size_t(k)]) & 0x3F);
    return c;
}

// Characters drawn with the one before them: combining marks, the vowel signs and viramas
// of the Indic scripts, joiners and variation selectors.
bool joinsThePrevious(char32_t c) {
    if (c >= 0x0900 && c <= 0x0DFF) {
        const char32_t at = c & 0x7F; // each Indic script has the same layout in its block
        return at <= 0x03 || (at >= 0x3A && at <= 0x4F) || (at >= 0x51 && at <= 0x57) || at == 0x62 ||
               at == 0x63;
    }
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05C7) ||
           (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06ED) || c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) ||
           (c >= 0x0E47 && c <= 0x0E4E) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           c == 0x200C || c == 0x200D || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool joinsTheNext(char32_t c) {
    return c == 0x200D || (c >= 0x0900 && c <= 0x0DFF && (c & 0x7F) == 0x4D); // a joiner, a virama
}

} // namespace

size_t textPieceEnd(const std::string& text, size_t begin, size_t chars) {
    size_t at = begin, counted = 0;
    char32_t previous = 0;
    while (at < text.size()) {
        const char32_t c = codePointAt(text, at);
        if (counted >= chars && ((!joinsThePrevious(c) && !joinsTheNext(previous)) || counted >= 4 * chars))
            break;
        do
            ++at;
        while (at < text.size() && continuesByte(text[at]));
        previous = c;
        ++counted;
    }
    return at;
}

size_t charactersIn(const std::string& text) {
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return !continuesByte(c); }));
}

} // namespace plat
