#pragma once
// The chunk layout of PNG data, checked before a decoder sees it.
//
// Gives: the PNG signature test, and a check that every chunk lies wholly inside the
// data, up to the closing IEND chunk: libpng believes a chunk's length field and
// allocates (and clears) that much before it finds the data too short, so a damaged
// length asking for gigabytes would cost seconds and the memory. Leaves out: checksums,
// chunk types and their contents (the decoder's).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plat {

inline bool isPngSignature(const uint8_t* data, size_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

// True when every chunk after the signature lies inside the data, the last being IEND.
inline bool pngChunksLieInside(const uint8_t* data, size_t size) {
    size_t at = 8;
    while (size >= at && size - at >= 12) { // length, type, data, checksum
        const uint32_t length = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                                uint32_t(data[at + 2]) << 8 | uint32_t(data[at + 3]);
        if (length > size - at - 12) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += 12 + size_t(length);
    }
    return false;
}

} // namespace plat
