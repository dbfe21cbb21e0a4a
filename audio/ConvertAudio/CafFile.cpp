#include "audio/ConvertAudio/CafFile.h"

#include "audio/ConvertAudio/ConvertError.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace convertaudio {

namespace {

class BigEndianWriter {
  public:
    explicit BigEndianWriter(std::vector<uint8_t>& out) : out_(out) {}
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void f64(double v) { u64(std::bit_cast<uint64_t>(v)); }
    void tag(const char (&code)[5]) { u32(static_cast<uint32_t>(fourCharCode(code))); }
    void bytes(const std::vector<uint8_t>& b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void chunkHeader(const char (&type)[5], uint64_t size) {
        tag(type);
        u64(size);
    }
    // The packet table's numbers: seven bits a byte, most significant first, the high bit
    // set on every byte but the last.
    void varint(uint32_t v) {
        uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = v & 0x7f;
            v >>= 7;
        } while (v != 0);
        while (n > 1)
            u8(groups[--n] | 0x80);
        u8(groups[0]);
    }
    // An MPEG-4 descriptor header with its length in the four-byte form.
    void descriptor(uint8_t descriptorTag, uint32_t length) {
        u8(descriptorTag);
        u8(0x80 | ((length >> 21) & 0x7f));
        u8(0x80 | ((length >> 14) & 0x7f));
        u8(0x80 | ((length >> 7) & 0x7f));
        u8(length & 0x7f);
    }

  private:
    void put(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t>& out_;
};

constexpr uint8_t kESDescriptorTag = 0x03;
constexpr uint8_t kDecoderConfigTag = 0x04;
constexpr uint8_t kDecoderSpecificInfoTag = 0x05;
constexpr uint8_t kSLConfigTag = 0x06;
constexpr uint8_t kObjectTypeMpeg4Audio = 0x40;
constexpr uint8_t kStreamTypeAudio = 0x05;
constexpr uint32_t kDescriptorHeaderSize = 5;

// The audio object type of an AudioSpecificConfig (AAC LC is 2): the desc chunk's format flags.
uint32_t audioObjectType(const std::vector<uint8_t>& asc) {
    if (asc.empty()) return 2;
    const uint32_t type = asc[0] >> 3;
    if (type == 31 && asc.size() >= 2) return 32 + (((asc[0] & 0x07) << 3) | (asc[1] >> 5));
    return type;
}

struct Bitrates {
    uint32_t bufferSize = 0;
    uint32_t maxBitrate = 0;
    uint32_t avgBitrate = 0;
};

// The decoder buffer is the largest packet; the peak rate is that of the busiest second.
Bitrates measure(const AacStream& s) {
    Bitrates b;
    if (s.packetSizes.empty() || s.sampleRate <= 0 || s.framesPerPacket == 0) return b;
    b.bufferSize = *std::max_element(s.packetSizes.begin(), s.packetSizes.end());
    const double packetsPerSecond = s.sampleRate / s.framesPerPacket;
    uint64_t totalBytes = 0;
    for (uint32_t size : s.packetSizes)
        totalBytes += size;
    b.avgBitrate = static_cast<uint32_t>(totalBytes * 8 * packetsPerSecond / s.packetSizes.size());
    const size_t window = std::max<size_t>(1, static_cast<size_t>(packetsPerSecond + 0.5));
    if (s.packetSizes.size() < window) {
        b.maxBitrate = b.avgBitrate;
        return b;
    }
    uint64_t windowBytes = 0, peakBytes = 0;
    for (size_t i = 0; i < s.packetSizes.size(); ++i) {
        windowBytes += s.packetSizes[i];
        if (i >= window) windowBytes -= s.packetSizes[i - window];
        peakBytes = std::max(peakBytes, windowBytes);
    }
    b.maxBitrate = std::max(b.avgBitrate, static_cast<uint32_t>(peakBytes * 8 * packetsPerSecond / window));
    return b;
}

} // namespace

std::vector<uint8_t> esdsForAac(const AacStream& stream) {
    const Bitrates rates = measure(stream);
    const auto ascSize = static_cast<uint32_t>(stream.audioSpecificConfig.size());
    const uint32_t specificInfo = kDescriptorHeaderSize + ascSize;
    const uint32_t decoderConfig = 13 + specificInfo;
    const uint32_t slConfig = kDescriptorHeaderSize + 1;
    const uint32_t esDescriptor = 3 + kDescriptorHeaderSize + decoderConfig + slConfig;

    std::vector<uint8_t> out;
    BigEndianWriter w(out);
    w.u32(0); // version and flags of the esds atom
    w.descriptor(kESDescriptorTag, esDescriptor);
    w.u16(0); // ES id
    w.u8(0);  // no dependency, URL or OCR stream
    w.descriptor(kDecoderConfigTag, decoderConfig);
    w.u8(kObjectTypeMpeg4Audio);
    w.u8((kStreamTypeAudio << 2) | 1); // upstream 0, reserved bit 1
    w.u8(static_cast<uint8_t>(rates.bufferSize >> 16));
    w.u16(static_cast<uint16_t>(rates.bufferSize));
    w.u32(rates.maxBitrate);
    w.u32(rates.avgBitrate);
    w.descriptor(kDecoderSpecificInfoTag, ascSize);
    w.bytes(stream.audioSpecificConfig);
    w.descriptor(kSLConfigTag, 1);
    w.u8(0x02); // predefined for MP4 files
    return out;
}

std::vector<uint8_t> cafHeaderForAac(const AacStream& stream) {
    const std::vector<uint8_t> cookie = esdsForAac(stream);
    std::vector<uint8_t> table;
    {
        BigEndianWriter t(table);
        for (uint32_t size : stream.packetSizes)
            t.varint(size);
    }

    std::vector<uint8_t> out;
    BigEndianWriter w(out);
    w.tag("caff");
    w.u16(1); // file version
    w.u16(0); // file flags

    w.chunkHeader("desc", 32);
    w.f64(stream.sampleRate);
    w.tag("aac ");
    w.u32(audioObjectType(stream.audioSpecificConfig));
    w.u32(0); // bytes per packet: variable
    w.u32(stream.framesPerPacket);
    w.u32(stream.channels);
    w.u32(0); // bits per channel: compressed

    w.chunkHeader("kuki", cookie.size());
    w.bytes(cookie);

    // Before the data, so that a reader that cannot seek still finds it.
    w.chunkHeader("pakt", 24 + table.size());
    w.u64(stream.packetSizes.size());
    w.u64(static_cast<uint64_t>(stream.validFrames));
    w.u32(static_cast<uint32_t>(stream.primingFrames));
    w.u32(static_cast<uint32_t>(stream.remainderFrames));
    w.bytes(table);

    w.chunkHeader("data", 4 + stream.packetBytes.size());
    w.u32(0); // edit count
    return out;
}

std::optional<CafPacketTrim> readCafPacketTrim(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    auto readBig = [&](int n, uint64_t& value) {
        uint8_t b[8];
        if (std::fread(b, 1, n, file.get()) != static_cast<size_t>(n)) return false;
        value = 0;
        for (int i = 0; i < n; ++i)
            value = (value << 8) | b[i];
        return true;
    };
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return std::nullopt;
    const long fileSize = std::ftell(file.get());
    if (fileSize < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return std::nullopt;
    const auto bad = [] { return ConvertError("AudioFileOpen", kInvalidFile); };

    char magic[4];
    uint64_t version = 0, flags = 0;
    if (std::fread(magic, 1, 4, file.get()) != 4 || std::memcmp(magic, "caff", 4) != 0) return std::nullopt;
    if (!readBig(2, version) || !readBig(2, flags) || version != 1) return std::nullopt;
    uint64_t framesPerPacket = 0; // from the 'desc' chunk; 0 until seen or when it varies
    for (;;) {
        char type[4];
        uint64_t size = 0;
        if (std::fread(type, 1, 4, file.get()) != 4 || !readBig(8, size)) return std::nullopt;
        const long start = std::ftell(file.get());
        // A data chunk of unknown size runs to the end of the file.
        if (size > static_cast<uint64_t>(fileSize - start)) return std::nullopt;
        if (std::memcmp(type, "desc", 4) == 0 && size >= 32) {
            uint64_t ignored = 0;
            if (!readBig(8, ignored) || !readBig(4, ignored) || !readBig(4, ignored) ||
                !readBig(4, ignored) || !readBig(4, framesPerPacket))
                return std::nullopt;
        } else if (std::memcmp(type, "pakt", 4) == 0) {
            uint64_t packets = 0, valid = 0, priming = 0, remainder = 0;
            if (size < 24 || !readBig(8, packets) || !readBig(8, valid) || !readBig(4, priming) ||
                !readBig(4, remainder))
                throw bad();
            // Every count must fit what it trims: non-negative, and together no more frames
            // than the packets hold; and no more packets than the file has bytes.
            if (priming > INT32_MAX || remainder > INT32_MAX || valid > static_cast<uint64_t>(INT64_MAX) ||
                packets > static_cast<uint64_t>(fileSize))
                throw bad();
            if (framesPerPacket > 0) {
                const unsigned __int128 held = static_cast<unsigned __int128>(packets) * framesPerPacket;
                if (static_cast<unsigned __int128>(valid) + priming + remainder > held) throw bad();
            }
            return CafPacketTrim{static_cast<int64_t>(valid), static_cast<int32_t>(priming),
                                 static_cast<int32_t>(remainder)};
        }
        if (std::fseek(file.get(), start + static_cast<long>(size), SEEK_SET) != 0) return std::nullopt;
    }
}

} // namespace convertaudio
