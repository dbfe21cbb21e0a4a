#pragma once
// The speech processor: tracks the background level of the microphone, finds where the
// user starts and stops speaking, turns the speech into a higher, faster voice as it
// arrives (plus two more voices for the chorus), measures its loudness every 0.1 s for
// the talking mouths and reads the voice out as a chorus of one to six delayed voices,
// normalised to a peak of 25000.
//
// Threads: Add16BitData and FlushProcessingBuffer run on the microphone's thread, which
// holds LockAnimationTarget() around each buffer; the read-out runs on the loudspeaker's
// thread while the microphone is stopped. The public atomics are the flags the main
// screen polls and writes.
#include "audio/fft/PitchPipeline.h"
#include "audio/fft/TalkLevelReceiver.h"
#include "audio/fft/VoiceProcessing.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class SoundProcessing {
  public:
    static constexpr int kSampleRate = 11025;
    // Largest buffer Add16BitData takes (the pre-speech and conversion buffers' size).
    static constexpr int kMaxInputSamples = 11025;
    // Processed samples per talk level.
    static constexpr int kLevelBinSamples = 1102;
    static constexpr int kNormalisedPeak = 25000;
    static constexpr int kMaxVoices = 6;
    static constexpr int kVoiceProcessorCount = 2;
    // Where each chorus voice starts, in samples; voice 0 is the main voice.
    static constexpr std::array<int, 6> kVoiceDelays{200, 648, 424, 800, 1000, 150};

    // capacity: processed samples kept per utterance; chunk: samples taken from the
    // main pipeline at a time. `pipelines` makes the main (+6) and the two chorus
    // (+2, +10 semitones) pipelines.
    SoundProcessing(unsigned capacity, unsigned chunk,
                    PitchPipelineFactory pipelines = makeSoundTouchPipeline);
    ~SoundProcessing();
    SoundProcessing(const SoundProcessing&) = delete;
    SoundProcessing& operator=(const SoundProcessing&) = delete;

    // One microphone buffer. Returns the processed samples it added, or -1 when the
    // buffer is refused (more than kMaxInputSamples samples, or no data with count > 0);
    // a refused buffer changes nothing.
    int Add16BitData(const int16_t* samples, unsigned count);
    // End of the utterance: drains the pipelines, computes the last levels and hands
    // them over again.
    void FlushProcessingBuffer();
    // Writes up to maxCount chorus samples from position `start`; returns how many.
    int ReadFromBuffer(int16_t* dst, unsigned start, int maxCount) const;
    // The whole chorus from the beginning: ReadFromBuffer(dst, 0, count).
    int CopyBuffer(int16_t* dst, int count) const;
    // Hands the talk levels to mAnimationTarget (if any).
    void SyncAnimationFrames();
    // Voices mixed by the read-out, main voice included; clamped to 0..6.
    void SetVoicesCount(int n);
    // Silent buffers that end an utterance: 30 when longer, else 5.
    void SetSilenceListeningTime(bool longer);
    void SetSoundMode(int mode);
    // Forgets the utterance (the background level is kept).
    void ClearBuffer();

    // The lock the microphone's thread holds for one buffer: the receiver's mutex, or
    // no lock when there is no receiver.
    std::unique_lock<std::recursive_mutex> LockAnimationTarget() const;

    // Read-outs of the current utterance.
    int ProcessedCount() const { return mProcessedCount; }
    const float* ProcessedBuffer() const { return mProcessedBuffer.data(); }
    int TrailingCut() const { return mTrailingCut; }
    float Peak() const { return mPeak; }
    int SilenceLevel() const { return mSilenceLevel; }
    int SilentSampleCount() const { return mSilentSampleCount; }
    const int* Levels() const { return mLevels.data(); }
    int LevelCount() const { return mLevelCount; }
    int NextLevel() const { return mNextLevel; }
    const VoiceProcessing& VoiceProcessor(int index) const { return *mVoiceProcessors.at(index); }
    int VoicesCount() const { return mVoicesCount.load(); }
    int SilenceListeningTime() const { return mSilenceListeningTime.load(); }
    int SoundMode() const { return mSoundMode.load(); }

    // Shared with the main screen, the player and the recorder.
    std::atomic<bool> mProcessingDone{false};
    std::atomic<bool> mSpeechStarted{false};
    std::atomic<bool> mClearRequested{false};
    // Receiver of the talk levels; its mutex is the microphone thread's lock. Not owned.
    std::atomic<TalkLevelReceiver*> mAnimationTarget{nullptr};
    // Diagnostic values shown by the main screen's status text; always 0 here.
    int mDebugPD = 0;
    float mDebugPS = 0.0f;

  private:
    void UpdateSilenceAvg(const int16_t* samples, int n);
    void AddNewSilenceFrameMax(int maximum);
    void CalcNewSilenceAvg();
    bool isSpeachStart(const int16_t* samples, int n) const;
    bool isSilenceInBuffer(const int16_t* samples, int n) const;
    void EndUtteranceBySilence();
    void PutIntoAllPipelines(const int16_t* samples, int n);
    int DrainMainPipeline();
    void UpdateAnimationFrames();

    const int mCapacity;
    const int mReceiveChunk;
    const int mLevelCount;
    std::atomic<int> mSoundMode{-1};
    std::atomic<int> mVoicesCount{0};
    std::atomic<int> mSilenceListeningTime{5};
    std::atomic<int> mRepeatSamples{0};

    std::unique_ptr<PitchPipeline> mPipeline;
    std::array<std::unique_ptr<VoiceProcessing>, kVoiceProcessorCount> mVoiceProcessors;

    std::vector<float> mProcessedBuffer;
    std::vector<float> mConvertBuffer;
    std::vector<int16_t> mPreSpeechBuffer;
    std::vector<int> mLevels;
    std::array<int, 5> mSilenceMaxima{};

    int mPreSpeechLength = 0;
    int mProcessedCount = 0;
    int mSilentSampleCount = 0;
    int mTrailingCut = 0;
    float mPeak = 0.0f;
    int mSilenceLevel = 0;
    int mSilentBufferCount = 0;
    int mBuffersSinceClear = 0;
    int mNextLevel = 0;
};
