#pragma once
// Sound files read and written in chunks, for the code that streams them: the audio
// conversions, the virtual microphone and speaker, and AudioFile's whole-file decode.
// Backed by libsndfile (backends/sndfile, its only implementation).
//
// Gives: a reader for any file libsndfile reads (WAV, AIFF, CAF with PCM, FLAC, Ogg ...)
// that hands out interleaved float frames (-1..1) in chunks the caller sizes, with the
// file's rate, channel count and the length its header declares; a whole-file decode on
// top of it for short sounds; and a writer of 16-bit PCM WAV files fed with 16-bit or
// float frames (floats clipped to full scale), on a path or on a descriptor the caller
// owns, optionally keeping the header right after every write. Failures come back as the
// audio layer's statuses with a short reason: -43 missing, -54 not readable, 'typ?' not a
// sound file, 'dta?' corrupt, 'fmt?' unsupported encoding, 'wrt!' a failed write.
// Leaves out: seeking, metadata, channel maps, compressed output, other output formats
// and sample widths, and reading from anything but a regular file.
#include "platform/audio/AudioStatus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class SoundFileReader {
  public:
    // On failure `reader` stays empty and `reason` says why.
    static OSStatus open(const std::string& path, std::unique_ptr<SoundFileReader>& reader,
                         std::string& reason);
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    // The length the header declares; a truncated file delivers fewer.
    int64_t declaredFrames() const { return declaredFrames_; }

    // Reads up to `maxFrames` frames into `interleaved` (room for maxFrames x channels)
    // and sets `frames` to what came: 0 at the end. A damaged file gives 'dta?'.
    OSStatus read(float* interleaved, int64_t maxFrames, int64_t& frames, std::string* reason = nullptr);

  private:
    struct File;
    explicit SoundFileReader(std::unique_ptr<File> file);
    std::unique_ptr<File> file_;
    int sampleRate_ = 0;
    int channels_ = 0;
    int64_t declaredFrames_ = 0;
};

class SoundFileWriter {
  public:
    struct Options {
        int sampleRate = 11025;
        int channels = 1;
        // Rewrites the header after every write, so a run cut short leaves a readable file.
        bool updateHeaderAlways = false;
    };
    // Creates (or truncates) a 16-bit PCM WAV file.
    static OSStatus create(const std::string& path, const Options& options,
                           std::unique_ptr<SoundFileWriter>& writer, std::string& reason);
    // The same on an open descriptor, which stays the caller's.
    static OSStatus createOnDescriptor(int fd, const Options& options,
                                       std::unique_ptr<SoundFileWriter>& writer, std::string& reason);
    // Closes the file if close() was not called.
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    OSStatus write(const int16_t* interleaved, int64_t frames);
    OSStatus write(const float* interleaved, int64_t frames);
    // Finishes the header and closes; the status of the whole writing.
    OSStatus close();

  private:
    struct File;
    explicit SoundFileWriter(std::unique_ptr<File> file);
    std::unique_ptr<File> file_;
};

struct DecodedSound {
    double sampleRate = 0.0;
    int channels = 0;
    std::vector<float> samples; // interleaved, -1..1
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Longest file decoded whole, in samples over all channels (about 12 minutes of 44.1 kHz
// stereo).
inline constexpr size_t kLargestSoundFileSamples = size_t{64} << 20;

// Reads a whole file until its data ends (a truncated file's header overstates its
// length). On failure returns the status, sets `reason` and leaves `sound` empty; a file
// longer than kLargestSoundFileSamples gives 'dta?'.
OSStatus decodeSoundFile(const std::string& path, DecodedSound& sound, std::string& reason);

// -1..1 to 16-bit, rounded and clamped (exact for samples that came from 16-bit files).
int16_t floatToInt16(float sample);

} // namespace plat
