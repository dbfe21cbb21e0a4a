#include "online/net/URLEncoding.h"

namespace {

bool alphanumeric(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

template <typename Keep> std::string percentEscaped(std::string_view text, Keep keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        }
    }
    return out;
}

bool oneOf(unsigned char c, std::string_view set) {
    return c != 0 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

std::string URL_UTF8EncodedString(std::string_view text) {
    return percentEscaped(text, [](unsigned char c) { return alphanumeric(c) || oneOf(c, "-_.~"); });
}

std::string URL_StandardEscapedString(std::string_view text) {
    return percentEscaped(text,
                          [](unsigned char c) { return alphanumeric(c) || oneOf(c, "-_.!~*'();/?:@&=+$,"); });
}
