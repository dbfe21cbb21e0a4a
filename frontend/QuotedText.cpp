#include "frontend/QuotedText.h"

#include <cstdio>

namespace frontend {

namespace {

// The length of the UTF-8 sequence at the start of `text`, or 0 when it is none.
size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const size_t length = lead < 0x80             ? 1
                          : (lead & 0xe0) == 0xc0 ? 2
                          : (lead & 0xf0) == 0xe0 ? 3
                          : (lead & 0xf8) == 0xf0 ? 4
                                                  : 0;
    if (length == 0 || length > text.size() || (length == 2 && lead < 0xc2) || lead > 0xf4) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xc0) != 0x80) return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((lead == 0xe0 && byte(1) < 0xa0) || (lead == 0xed && byte(1) >= 0xa0) ||
        (lead == 0xf0 && byte(1) < 0x90) || (lead == 0xf4 && byte(1) >= 0x90))
        return 0;
    return length;
}

std::string hexEscape(const char* format, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// `text` with its control characters and bytes that are no UTF-8 escaped; with `quoting`,
// its quotes and backslashes too (it goes between double quotes).
std::string escaped(std::string_view text, bool quoting) {
    std::string out;
    while (!text.empty()) {
        const unsigned char c = static_cast<unsigned char>(text.front());
        const size_t length = utf8SequenceLength(text);
        if (length == 0) {
            out += hexEscape("\\x%02x", c);
            text.remove_prefix(1);
            continue;
        }
        // C1 controls, U+0080 to U+009F: 0xc2 then 0x80 to 0x9f.
        const bool c1 = length == 2 && c == 0xc2 && static_cast<unsigned char>(text[1]) < 0xa0;
        if (quoting && (c == '"' || c == '\\'))
            out += std::string("\\") + char(c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7f)
            out += hexEscape("\\u%04x", c);
        else if (c1)
            out += hexEscape("\\u%04x", static_cast<unsigned char>(text[1]));
        else
            out += text.substr(0, length);
        text.remove_prefix(length);
    }
    return out;
}

} // namespace

std::string quotedText(std::string_view text) {
    return "\"" + escaped(text, true) + "\"";
}

std::string withControlsEscaped(std::string_view text) {
    return escaped(text, false);
}

} // namespace frontend
