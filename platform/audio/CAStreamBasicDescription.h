#pragma once
// The description of a stream of audio: rate, encoding and layout of its frames.
//
// Gives: the fields of a stream description, comparison, and the 16-bit linear PCM
// layout every audio queue and device of this program uses. Leaves out: compressed
// formats, channel layouts and the conversions between formats.
#include <cstdint>

namespace plat {

// Format ids.
inline constexpr uint32_t kAudioFormatLinearPCM = 0x6c70636d; // 'lpcm'

// Format flags of linear PCM.
inline constexpr uint32_t kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr uint32_t kAudioFormatFlagIsBigEndian = 1u << 1;
inline constexpr uint32_t kAudioFormatFlagIsSignedInteger = 1u << 2;
inline constexpr uint32_t kAudioFormatFlagIsPacked = 1u << 3;
inline constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;

struct CAStreamBasicDescription {
    double mSampleRate = 0.0;
    uint32_t mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;

    // Interleaved, native-endian, signed 16-bit linear PCM.
    static CAStreamBasicDescription linearPCM16(double sampleRate, uint32_t channels);

    bool isLinearPCM16() const;
    // A packet is a whole number of bytes and frames (true for linear PCM).
    bool hasFixedPacketSize() const { return mBytesPerPacket != 0 && mFramesPerPacket != 0; }

    friend bool operator==(const CAStreamBasicDescription&, const CAStreamBasicDescription&) = default;
};

} // namespace plat
