/*
 * Walks the bytes once and decodes each multi-byte sequence from its lead byte. It fails on the
 * first sequence that is truncated, overlong, a surrogate or beyond U+10FFFF.
 */
#include "platform/foundation/TextEncoding.h"

#include <cstdint>

namespace plat {

bool isValidUTF8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80) continue;
        int more = 0;
        uint32_t code = 0, least = 0;
        if ((lead & 0xE0) == 0xC0)
            more = 1, code = lead & 0x1F, least = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            more = 2, code = lead & 0x0F, least = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            more = 3, code = lead & 0x07, least = 0x10000;
        else
            return false;
        if (end - p < more) return false;
        for (int i = 0; i < more; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        p += more;
        // The decoded code point must need as many bytes as were used. For example, C0 80 decodes
        // to 0, which is below 0x80, so that overlong form fails. ED A0 80 decodes to 0xD800, a
        // surrogate, which fails too.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    }
    return true;
}

} // namespace plat
