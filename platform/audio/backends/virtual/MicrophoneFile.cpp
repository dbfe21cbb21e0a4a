#include "platform/audio/backends/virtual/MicrophoneFile.h"

#include "platform/audio/AudioDevice.h"
#include "platform/audio/SoundFile.h"
#include "platform/audio/backends/swresample/SoundResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace plat {

namespace {

// Frames read from the file at a time.
constexpr int kChunkFrames = 4096;
// Room for what the resampler holds back besides one chunk's worth.
constexpr int kResamplerSlack = 1024;

} // namespace

struct MicrophoneFile::Impl {
    std::unique_ptr<SoundFileReader> reader;
    std::unique_ptr<swresample::SoundResampler> resampler; // none when the file is already 11025 Hz mono
    std::vector<float> input;                              // one chunk, interleaved
    std::vector<int16_t> converted;                        // device frames not handed out yet: [head, tail)
    size_t head = 0;
    size_t tail = 0;
    int64_t position = 0;   // the timeline frame of converted[head]
    int64_t framesLeft = 0; // of the file, at most the longest a microphone file may be
    bool inputEnded = false;
    bool drained = false;

    bool refill();
    int convert(int64_t frames);
};

MicrophoneFile::MicrophoneFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MicrophoneFile::~MicrophoneFile() = default;

OSStatus MicrophoneFile::open(const std::string& path, std::unique_ptr<MicrophoneFile>& file,
                              std::string& reason) {
    file.reset();
    auto impl = std::make_unique<Impl>();
    OSStatus status = SoundFileReader::open(path, impl->reader, reason);
    if (status != kAudioNoError) return status;
    const SoundFileReader& reader = *impl->reader;
    const int rate = reader.sampleRate();
    const int channels = reader.channels();
    if (rate < kLowestMicrophoneRate || rate > kHighestMicrophoneRate) {
        reason = "its sample rate of " + std::to_string(rate) + " Hz is outside the " +
                 std::to_string(kLowestMicrophoneRate) + " to " + std::to_string(kHighestMicrophoneRate) +
                 " Hz a microphone gives";
        return kAudioFormatUnsupportedError;
    }
    if (channels > kMostMicrophoneChannels) {
        reason = "it has " + std::to_string(channels) + " channels, more than the " +
                 std::to_string(kMostMicrophoneChannels) + " a microphone gives";
        return kAudioFormatUnsupportedError;
    }
    const auto longest = static_cast<int64_t>(std::ceil(kLongestMicrophoneSeconds * rate));
    if (reader.declaredFrames() > longest) {
        reason = "it lasts longer than " + std::to_string(static_cast<int>(kLongestMicrophoneSeconds / 60)) +
                 " minutes";
        return kAudioFileInvalidFileError;
    }
    impl->framesLeft = longest;
    impl->input.resize(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(channels));

    size_t capacity = kChunkFrames;
    if (channels != 1 || rate != static_cast<int>(kDeviceSampleRate)) {
        impl->resampler =
            swresample::SoundResampler::make(rate, channels, static_cast<int>(kDeviceSampleRate));
        if (!impl->resampler) {
            reason = "cannot convert it to 11025 Hz mono";
            return kAudioFormatUnsupportedError;
        }
        capacity = static_cast<size_t>(impl->resampler->mostSamplesFor(kChunkFrames) + kResamplerSlack);
    }
    impl->converted.resize(capacity);
    file.reset(new MicrophoneFile(std::move(impl)));
    return kAudioNoError;
}

// Converts `frames` frames of `input` to the start of `converted`; the frames made, or -1.
int MicrophoneFile::Impl::convert(int64_t frames) {
    if (!resampler) {
        std::transform(input.begin(), input.begin() + frames, converted.begin(), floatToInt16);
        return static_cast<int>(frames);
    }
    // With no input, the resampler hands out what it still holds.
    return resampler->convert(input.data(), static_cast<int>(frames), converted.data(),
                              static_cast<int>(converted.size()));
}

// Makes the next converted frames; false once the file has nothing more.
bool MicrophoneFile::Impl::refill() {
    head = tail = 0;
    while (tail == 0 && !drained) {
        int made = 0;
        if (!inputEnded) {
            int64_t got = 0;
            const int64_t want = std::min<int64_t>(kChunkFrames, framesLeft);
            if (reader->read(input.data(), want, got) != kAudioNoError || got == 0) {
                inputEnded = true;
                reader.reset();
                continue;
            }
            framesLeft -= got;
            made = convert(got);
        } else if (resampler) {
            made = convert(0);
            if (made == 0) drained = true;
        } else {
            drained = true;
        }
        if (made < 0) drained = true;
        if (made > 0) tail = static_cast<size_t>(made);
    }
    return tail > 0;
}

uint32_t MicrophoneFile::read(int64_t firstFrame, int16_t* out, uint32_t count) {
    Impl& m = *impl_;
    uint32_t done = 0;
    while (done < count) {
        const int64_t want = firstFrame + done;
        if (want < m.position) break;
        size_t available = m.tail - m.head;
        const auto skip =
            static_cast<size_t>(std::min<int64_t>(want - m.position, static_cast<int64_t>(available)));
        m.head += skip;
        m.position += static_cast<int64_t>(skip);
        available -= skip;
        if (available == 0) {
            if (!m.refill()) break;
            continue;
        }
        const auto n = static_cast<uint32_t>(std::min<size_t>(available, count - done));
        std::memcpy(out + done, m.converted.data() + m.head, n * sizeof(int16_t));
        m.head += n;
        m.position += n;
        done += n;
    }
    return done;
}

} // namespace plat
