/*
 * Converts text to and from percent-escaped form one byte at a time, with each caller naming which
 * marks stay as they are and how a space is written. Encoding escapes every other byte as '%'
 * followed by two upper-case hexadecimal digits; decoding accepts either case and leaves a
 * malformed escape as literal text.
 */
#include "platform/foundation/PercentEncoding.h"

namespace plat {
namespace {

bool isAsciiAlphanumeric(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percentEncoded(std::string_view text, std::string_view keep, SpaceAs space) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // The c != 0 test means a NUL is always escaped as "%00", even when `keep` holds a NUL.
        if (isAsciiAlphanumeric(c) || (c != 0 && keep.find(ch) != std::string_view::npos)) {
            out.push_back(ch);
        } else if (c == ' ' && space == SpaceAs::Plus) {
            out.push_back('+');
        } else {
            out.push_back('%');
            // Example: 'é' in UTF-8 is 0xC3 0xA9 and becomes "%C3%A9"; a space becomes "%20"
            // unless Plus was asked for.
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::string percentDecoded(std::string_view text, SpaceAs space) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Two hexadecimal digits must follow within the text: "%41" gives 'A', while a trailing
        // "%4" or "%zz" is copied as is. "%2B" gives '+', never a space, because the '+' test
        // looks only at raw input.
        if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
            hexDigitValue(text[i + 2]) >= 0) {
            out.push_back(char(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2])));
            i += 2;
        } else if (text[i] == '+' && space == SpaceAs::Plus) {
            out.push_back(' ');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace plat
