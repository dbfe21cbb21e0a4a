#include "platform/audio/CAXException.h"

#include <cstdio>

namespace plat {

std::string CAXException::FormatError(OSStatus status) {
    const auto bits = static_cast<uint32_t>(status);
    char text[16];
    bool printable = true;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(bits >> shift);
        printable = printable && c >= 0x20 && c <= 0x7e;
    }
    if (printable) {
        snprintf(text, sizeof text, "'%c%c%c%c'", static_cast<char>(bits >> 24),
                 static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits));
    } else if (status > -200000 && status < 200000) {
        snprintf(text, sizeof text, "%d", status);
    } else {
        snprintf(text, sizeof text, "0x%x", bits);
    }
    return text;
}

std::string CAXException::errorLine() const {
    return "Error: " + operation_ + " (" + FormatError(status_) + ")\n";
}

} // namespace plat
