#include "audio/fft/SoundProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float kInt16ToFloat = 1.0f / 32768.0f;
constexpr int kMainPitch = 6;
constexpr std::array<int, SoundProcessing::kVoiceProcessorCount> kVoicePitches{2, 10};
// Samples of one loudness bucket a bin needs for its level to count.
constexpr int kLevelMinSamples = 23;
constexpr int kLongSilenceBuffers = 30;
constexpr int kShortSilenceBuffers = 5;

// Largest magnitude of a buffer (|-32768| = 32768).
int calcAverageMaxLimit(const int16_t* samples, int n) {
    int maximum = 0;
    for (int i = 0; i < n; ++i)
        maximum = std::max(maximum, std::abs(static_cast<int>(samples[i])));
    return maximum;
}

// The thresholds scale with the background level but keep a fixed distance above a
// quiet one. Computed in double and truncated, so that a level near full scale gives a
// threshold no sample can pass rather than one that wraps around.
int speechStartThreshold(int level) {
    return std::max(static_cast<int>(level * 1.3), level + 2000);
}
int silenceThreshold(int level) {
    return std::max(static_cast<int>(level * 1.2), level + 1000);
}

int countAbove(const int16_t* samples, int n, int threshold) {
    int count = 0;
    for (int i = 0; i < n; ++i)
        count += std::abs(static_cast<int>(samples[i])) > threshold;
    return count;
}

float FindMaxForNormalization(const float* samples, int n, float peak) {
    for (int i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// Loudness of one bin: the highest of 32 magnitude buckets that holds enough samples.
int levelOfBin(const float* samples) {
    std::array<int, 32> histogram{};
    for (int i = 0; i < SoundProcessing::kLevelBinSamples; ++i) {
        const int bucket = std::min(static_cast<int>(std::fabs(samples[i]) * 32.0f), 31);
        ++histogram[static_cast<size_t>(bucket)];
    }
    for (int bucket = 31; bucket > 0; --bucket)
        if (histogram[static_cast<size_t>(bucket)] >= kLevelMinSamples) return bucket;
    return 0;
}

} // namespace

SoundProcessing::SoundProcessing(unsigned capacity, unsigned chunk, PitchPipelineFactory pipelines)
    : mCapacity(static_cast<int>(std::min<unsigned>(capacity, 1u << 30))),
      mReceiveChunk(static_cast<int>(std::min<unsigned>(chunk, 1u << 30))),
      mLevelCount(static_cast<int>(static_cast<long long>(mCapacity) * 10 / kSampleRate)),
      mPipeline(pipelines(kMainPitch)), mProcessedBuffer(static_cast<size_t>(mCapacity), 0.0f),
      mConvertBuffer(kMaxInputSamples, 0.0f), mPreSpeechBuffer(kMaxInputSamples, 0),
      mLevels(static_cast<size_t>(mLevelCount), -1) {
    for (int i = 0; i < kVoiceProcessorCount; ++i) {
        const int pitch = kVoicePitches[static_cast<size_t>(i)];
        mVoiceProcessors[static_cast<size_t>(i)] =
            std::make_unique<VoiceProcessing>(pitch, mCapacity, pipelines(pitch));
    }
    ClearBuffer();
    SetSoundMode(0);
}

SoundProcessing::~SoundProcessing() = default;

void SoundProcessing::ClearBuffer() {
    mPeak = 0.0f;
    mSilentSampleCount = 0;
    mTrailingCut = 0;
    mProcessedCount = 0;
    mSpeechStarted = false;
    mProcessingDone = false;
    mSilentBufferCount = 0;
    mPreSpeechLength = 0;
    mNextLevel = 0;
    mSilenceLevel = 0;
    mBuffersSinceClear = 0;
    mClearRequested = false;
    std::fill(mLevels.begin(), mLevels.end(), -1);
    // A discarded utterance's tail must not open the next chorus.
    mPipeline->clear();
    for (auto& voice : mVoiceProcessors)
        voice->clearBuffer();
}

void SoundProcessing::SetVoicesCount(int n) {
    mVoicesCount = std::clamp(n, 0, kMaxVoices);
}

void SoundProcessing::SetSilenceListeningTime(bool longer) {
    mSilenceListeningTime = longer ? kLongSilenceBuffers : kShortSilenceBuffers;
}

void SoundProcessing::SetSoundMode(int mode) {
    if (mSoundMode.exchange(mode) != mode) mRepeatSamples = 0;
}

std::unique_lock<std::recursive_mutex> SoundProcessing::LockAnimationTarget() const {
    if (TalkLevelReceiver* target = mAnimationTarget.load())
        return std::unique_lock<std::recursive_mutex>(target->talkLevelsMutex());
    return {};
}

void SoundProcessing::AddNewSilenceFrameMax(int maximum) {
    std::copy(mSilenceMaxima.begin() + 1, mSilenceMaxima.end(), mSilenceMaxima.begin());
    mSilenceMaxima.back() = maximum;
}

void SoundProcessing::CalcNewSilenceAvg() {
    int sum = 0;
    for (int maximum : mSilenceMaxima)
        sum += maximum;
    mSilenceLevel = sum / static_cast<int>(mSilenceMaxima.size());
}

void SoundProcessing::UpdateSilenceAvg(const int16_t* samples, int n) {
    AddNewSilenceFrameMax(calcAverageMaxLimit(samples, n));
    CalcNewSilenceAvg();
}

bool SoundProcessing::isSpeachStart(const int16_t* samples, int n) const {
    const int threshold = speechStartThreshold(mSilenceLevel);
    int loud = 0;
    long long magnitude = 0;
    for (int i = 0; i < n; ++i) {
        const int a = std::abs(static_cast<int>(samples[i]));
        loud += a > threshold;
        magnitude += a;
    }
    return loud > 20 && magnitude >= 50LL * n;
}

bool SoundProcessing::isSilenceInBuffer(const int16_t* samples, int n) const {
    return countAbove(samples, n, silenceThreshold(mSilenceLevel)) < 20;
}

void SoundProcessing::EndUtteranceBySilence() {
    mProcessingDone = true;
    // Leave out most of the trailing silence, measured in processed samples.
    const double share = mSilenceListeningTime == kLongSilenceBuffers ? 0.9 : 0.5;
    const double inputCut = std::trunc(mSilentSampleCount * share);
    const double ratio = std::clamp(mPipeline->speedRatio(), 0.2, 2.0);
    mTrailingCut = static_cast<int>(inputCut / ratio);
    mSilentSampleCount = mTrailingCut;
}

void SoundProcessing::PutIntoAllPipelines(const int16_t* samples, int n) {
    if (n <= 0) return;
    float* converted = mConvertBuffer.data();
    for (int i = 0; i < n; ++i)
        converted[i] = samples[i] * kInt16ToFloat;
    mPipeline->putSamples(converted, n);
    for (auto& voice : mVoiceProcessors)
        voice->AddFloatSamples(converted, n);
}

int SoundProcessing::DrainMainPipeline() {
    int total = 0;
    for (;;) {
        if (mProcessedCount + mReceiveChunk > mCapacity) {
            mProcessingDone = true;
            break;
        }
        float* destination = mProcessedBuffer.data() + mProcessedCount;
        const int received = mPipeline->receiveSamples(destination, mReceiveChunk);
        if (received <= 0) break;
        mPeak = FindMaxForNormalization(destination, received, mPeak);
        mProcessedCount += received;
        total += received;
    }
    return total;
}

void SoundProcessing::UpdateAnimationFrames() {
    // When all levels are taken ("bins full") nothing more is measured; the voice goes on.
    if (mNextLevel < mLevelCount) {
        const int complete = std::min(mProcessedCount / kLevelBinSamples, mLevelCount);
        for (; mNextLevel < complete; ++mNextLevel)
            mLevels[static_cast<size_t>(mNextLevel)] =
                levelOfBin(mProcessedBuffer.data() + static_cast<size_t>(mNextLevel) * kLevelBinSamples)
                << 10;
    }
    if (mProcessingDone) SyncAnimationFrames();
}

void SoundProcessing::SyncAnimationFrames() {
    // Drop about the levels of the trailing silence.
    const int count = mNextLevel - (mSilenceListeningTime == kLongSilenceBuffers ? 23 : 4);
    const int repeatSamples = mRepeatSamples;
    const int repeat = repeatSamples != 0 ? repeatSamples / kLevelBinSamples : 0;
    if (TalkLevelReceiver* target = mAnimationTarget.load())
        target->setAudioChunks(mLevels.data(), count, repeat);
}

int SoundProcessing::Add16BitData(const int16_t* samples, unsigned count) {
    if (count > static_cast<unsigned>(kMaxInputSamples) || (count > 0 && samples == nullptr)) return -1;
    const int n = static_cast<int>(count);

    if (mClearRequested) ClearBuffer();
    ++mBuffersSinceClear;

    if (!mSpeechStarted) {
        if (mBuffersSinceClear == 1) {
            UpdateSilenceAvg(samples, n);
        } else if (!isSpeachStart(samples, n)) {
            if (n > 0) std::copy(samples, samples + n, mPreSpeechBuffer.begin());
            mPreSpeechLength = n;
            UpdateSilenceAvg(samples, n);
        } else {
            mSpeechStarted = true;
            // Begin with the buffer before the one that started speech: the first
            // syllable's onset is often still below the threshold.
            PutIntoAllPipelines(mPreSpeechBuffer.data(), mPreSpeechLength);
        }
    } else if (!mProcessingDone) {
        if (!isSilenceInBuffer(samples, n)) {
            mSilentBufferCount = 0;
            mSilentSampleCount = 0;
        } else {
            ++mSilentBufferCount;
            mSilentSampleCount += n;
            if (mSilentBufferCount >= mSilenceListeningTime) EndUtteranceBySilence();
            if (mSilentBufferCount > 1) AddNewSilenceFrameMax(calcAverageMaxLimit(samples, n));
        }
    }
    if (!mSpeechStarted) return 0;

    PutIntoAllPipelines(samples, n);
    const int received = DrainMainPipeline();
    for (auto& voice : mVoiceProcessors)
        voice->GetProcessedSamples();
    UpdateAnimationFrames();
    // A clear asked for while this buffer ran wins over an end found in it.
    if (mClearRequested) mProcessingDone = false;
    return received;
}

void SoundProcessing::FlushProcessingBuffer() {
    mPipeline->flush();
    Add16BitData(nullptr, 0);
    for (auto& voice : mVoiceProcessors)
        voice->FlushProcessingBuffer();
}

int SoundProcessing::ReadFromBuffer(int16_t* dst, unsigned start, int maxCount) const {
    if (dst == nullptr || maxCount <= 0) return 0;
    long long last = mProcessedCount;
    for (const auto& voice : mVoiceProcessors)
        last = std::max<long long>(last, voice->audioBufferProcessedIndex());
    if (mTrailingCut != 0) last = std::max<long long>(last - mTrailingCut, 0);
    // Voices start late; the chorus ends with the voice delayed by 648.
    const long long end = last + kVoiceDelays[1];
    if (end <= static_cast<long long>(start)) return 0;
    const int n = static_cast<int>(std::min<long long>(end - start, maxCount));

    const float factor = mPeak == 0.0f ? static_cast<float>(kNormalisedPeak) : kNormalisedPeak / mPeak;
    const int voices = mVoicesCount;
    const int lastIndex = static_cast<int>(last);
    const int mainLimit = std::min(lastIndex, mProcessedCount);
    const float* main = mProcessedBuffer.data();
    for (int k = 0; k < n; ++k) {
        const int p = static_cast<int>(start) + k;
        const int mainIndex = p - kVoiceDelays[0];
        float v = (mainIndex >= 0 && mainIndex < mainLimit) ? main[mainIndex] : 0.0f;
        for (int t = 1; t < voices; ++t) {
            const VoiceProcessing& voice = *mVoiceProcessors[static_cast<size_t>(t % kVoiceProcessorCount)];
            const float w =
                voice.GetAudioSampleAtOffset(p, kVoiceDelays[static_cast<size_t>(t % 6)], lastIndex);
            // Mixes like loudness: two quiet voices add, loud ones saturate.
            v = std::clamp(v + w - v * w, -1.0f, 1.0f);
        }
        const float out =
            std::clamp(v * factor, -static_cast<float>(kNormalisedPeak), static_cast<float>(kNormalisedPeak));
        dst[k] = static_cast<int16_t>(out);
    }
    return n;
}

int SoundProcessing::CopyBuffer(int16_t* dst, int count) const {
    return ReadFromBuffer(dst, 0, count);
}
