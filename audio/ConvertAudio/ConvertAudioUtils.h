#pragma once
// Audio file conversion for the take's export.
//
// Gives: the encoder test (is there an encoder for a format id, AAC in particular), the
// conversion of any sound file the platform reads (WAV, AIFF, FLAC ...) to AAC in a Core Audio Format file
// (the take's "AR_Audio.caf", stream-copied into the MP4 later), and the conversion of any file FFmpeg
// decodes to a 16-bit linear PCM WAV file at the input's rate and channel count.
// Conversions run synchronously on the calling thread and touch no shared state. A failure
// prints "Error in: <step>\nException thrown: <status>\n" to standard error, answers false
// and leaves the output path as it was: an existing file is replaced only on success.
// Leaves out: bit-rate choice (the encoder's default is used), layered formats.
#include <cstdint>
#include <string>

class ConvertAudioUtils {
  public:
    ConvertAudioUtils() = delete;

    static constexpr uint32_t kAudioFormatLinearPCM = 0x6c70636d;     // 'lpcm'
    static constexpr uint32_t kAudioFormatMPEG4AAC = 0x61616320;      // 'aac '
    static constexpr uint32_t kAudioFormatAppleIMA4 = 0x696d6134;     // 'ima4'
    static constexpr uint32_t kAudioFormatAppleLossless = 0x616c6163; // 'alac'

    // IsAudioEncoderAvailable for AAC.
    static bool IsAACAudioEncoderAvailable();
    // True when at least one encoder exists for the format id.
    static bool IsAudioEncoderAvailable(uint32_t formatId);

    // The whole input converted to AAC in a CAF file at the input's rate and channel count.
    static bool ConvertToAAC(const std::string& inputPath, const std::string& outputPath);
    // The whole input converted to 16-bit linear PCM in a WAV file. Offered; the take's
    // export does not use it.
    static bool ConvertToWAV(const std::string& inputPath, const std::string& outputPath);

    // Makes the encoder test answer false for every format (and the AAC conversion fail),
    // as on a machine without encoders: how tests and the AVI export path are driven.
    static void SetEncodersHidden(bool hidden);
};
