#pragma once
// A walk over an AVI file's bytes (the layout our MJPEG writer makes) that fails the running
// test at the first broken rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace avibytes {

inline std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct AviBytes {
    std::vector<uint8_t> b;

    static AviBytes read(const std::string& path) { return {readAll(path)}; }

    uint32_t u32(size_t at) const {
        return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
               uint32_t(b.at(at + 3)) << 24;
    }
    uint16_t u16(size_t at) const { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
    std::string code(size_t at) const { return std::string(reinterpret_cast<const char*>(&b.at(at)), 4); }

    struct Chunk {
        std::string code;
        uint32_t size;   // the size field: the data's length
        uint32_t offset; // from the "movi" code
    };
    std::vector<uint8_t> data(const Chunk& chunk) const {
        const size_t at = 4104 + chunk.offset + 8;
        return {b.begin() + long(at), b.begin() + long(at + chunk.size)};
    }
    // The chunks of the "movi" list, checked for zero padding to a multiple of 4.
    std::vector<Chunk> moviChunks() const {
        std::vector<Chunk> chunks;
        EXPECT_EQ(code(4096), "LIST");
        EXPECT_EQ(code(4104), "movi");
        const size_t end = 4104 + u32(4100);
        size_t at = 4108;
        while (at < end) {
            const uint32_t size = u32(at + 4);
            const uint32_t stored = (size + 3) / 4 * 4;
            for (uint32_t i = size; i < stored; ++i)
                EXPECT_EQ(b.at(at + 8 + i), 0) << "padding at " << at;
            chunks.push_back({code(at), size, uint32_t(at - 4104)});
            at += 8 + stored;
        }
        EXPECT_EQ(at, end) << "the movi list's length ends inside a chunk";
        return chunks;
    }
    // The "idx1" entries, which must follow the "movi" list directly.
    std::vector<Chunk> index() const {
        const size_t at = 4104 + u32(4100);
        EXPECT_EQ(code(at), "idx1");
        const uint32_t length = u32(at + 4);
        EXPECT_EQ(length % 16, 0u);
        EXPECT_EQ(at + 8 + length, b.size()) << "the index is the file's last chunk";
        std::vector<Chunk> entries;
        for (size_t e = at + 8; e < at + 8 + length; e += 16) {
            EXPECT_EQ(u32(e + 4), 0x10u) << "key-frame flag";
            entries.push_back({code(e), u32(e + 12), u32(e + 8)});
        }
        return entries;
    }
};

} // namespace avibytes
