#include "platform/audio/CAStreamBasicDescription.h"

namespace plat {

CAStreamBasicDescription CAStreamBasicDescription::linearPCM16(double sampleRate, uint32_t channels) {
    CAStreamBasicDescription d;
    d.mSampleRate = sampleRate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    d.mBytesPerFrame = 2 * channels;
    d.mBytesPerPacket = d.mBytesPerFrame;
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = 16;
    return d;
}

bool CAStreamBasicDescription::isLinearPCM16() const {
    const uint32_t unsupported =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsNonInterleaved;
    return mFormatID == kAudioFormatLinearPCM && (mFormatFlags & kAudioFormatFlagIsSignedInteger) &&
           !(mFormatFlags & unsupported) && mBitsPerChannel == 16 && mChannelsPerFrame > 0 &&
           mBytesPerFrame == 2 * mChannelsPerFrame && mFramesPerPacket == 1 &&
           mBytesPerPacket == mBytesPerFrame && mSampleRate > 0;
}

} // namespace plat
