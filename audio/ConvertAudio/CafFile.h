#pragma once
// The Core Audio Format container for an AAC stream, written by us because Debian's FFmpeg
// refuses to mux AAC into CAF. Layout: the 'caff' file header, then the chunks 'desc'
// (stream description), 'kuki' (magic cookie: an MPEG-4 ES descriptor carrying the
// encoder's AudioSpecificConfig), 'pakt' (packet count, valid, priming and remainder
// frames, then each packet's size as a variable-length number) and 'data' (edit count,
// then the packets back to back). All numbers are big-endian.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace convertaudio {

struct AacStream {
    double sampleRate = 0;
    uint32_t channels = 0;
    uint32_t framesPerPacket = 1024;
    std::vector<uint8_t> audioSpecificConfig; // the encoder's extradata
    std::vector<uint32_t> packetSizes;
    std::vector<uint8_t> packetBytes; // every packet, in order
    int64_t validFrames = 0;          // the input's length in frames
    int32_t primingFrames = 0;        // encoder delay before the first valid frame
    int32_t remainderFrames = 0;      // padding after the last valid frame
};

// Everything of the file that comes before the packet bytes.
std::vector<uint8_t> cafHeaderForAac(const AacStream& stream);

// The 'kuki' contents: an 'esds' atom body (version and flags, then the ES descriptor).
std::vector<uint8_t> esdsForAac(const AacStream& stream);

// The trimming a CAF file's packet table asks for; none when the file is not a CAF file
// or has no packet table. A table whose counts do not fit the file (negative, more frames
// than its packets hold, more packets than the file has bytes) throws
// ConvertError("AudioFileOpen", 'dta?').
struct CafPacketTrim {
    int64_t validFrames = 0;
    int32_t primingFrames = 0;
    int32_t remainderFrames = 0;
};
std::optional<CafPacketTrim> readCafPacketTrim(const std::string& path);

} // namespace convertaudio
