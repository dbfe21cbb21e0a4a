#include "recording/AnimRecording.h"

#include "audio/ConvertAudio/ConvertAudioUtils.h"
#include "audio/fft/SoundProcessing.h"
#include "platform/foundation/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// (int)(seconds x 11025), the fraction dropped; saturates instead of overflowing.
int32_t sampleIndex(double seconds) {
    const double samples = seconds * AnimRecording::kSampleRate;
    if (std::isnan(samples)) return 0;
    if (samples <= -2147483648.0) return INT32_MIN;
    if (samples >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(samples);
}

// Layer lists and the frame list grow from these sizes (a take of 45 s plus its reply).
constexpr size_t kLayerEventsReserve = 100;
constexpr size_t kFramesReserve = 495;

// Zeroed.
std::unique_ptr<int16_t[]> newAudioBuffer() {
    return std::make_unique<int16_t[]>(AnimRecording::kNumberOfFramesMax);
}

std::mutex gSharedLock;
std::atomic<AnimRecording*> gShared{nullptr};

} // namespace

AnimRecording& AnimRecording::sharedRecording() {
    if (AnimRecording* take = gShared.load(std::memory_order_acquire)) return *take;
    std::lock_guard lock(gSharedLock);
    if (!gShared.load()) gShared.store(new AnimRecording, std::memory_order_release);
    return *gShared.load();
}

void AnimRecording::resetSharedRecording() {
    std::lock_guard lock(gSharedLock);
    AnimRecording* old = gShared.exchange(nullptr);
    if (!old) return;
    if (AnimationFrameRecorder::installed() == old) AnimationFrameRecorder::install(nullptr);
    if (PlayedAudioRecorder::installed() == old) PlayedAudioRecorder::install(nullptr);
    delete old;
}

AnimRecording::AnimRecording()
    : mIsFFmpegVideo(ConvertAudioUtils::IsAACAudioEncoderAvailable()), mBuffers{newAudioBuffer(),
                                                                                newAudioBuffer()},
      mAudioBuffer(mBuffers[0].get()), mSpareBuffer(mBuffers[1].get()) {
    mImagePaths.reserve(kFramesReserve);
}

AnimRecording::~AnimRecording() = default;

// ---------------------------------------------------------------------------------------
// Takes

void AnimRecording::startRecording() {
    int16_t* oldBuffer = nullptr;
    {
        Lock lock(mLock);
        const double now = plat::now();
        mIsAnimationReplay = false;
        mStartTime = now;

        // A sound already playing: what played before the take began is dropped, the rest
        // (already queued) stays at the take's start.
        int32_t keepFrom = 0, keep = 0;
        if (mDidAddSoundWhileNotRecording) {
            const int32_t collected = mCurrentAudioFrame;
            if (mAddFullPreRecordingSound) {
                mStartTime = mPreRecSoundStartTime;
                keep = collected;
            } else if (const double gap = now - mPreRecSoundStartTime; gap > 0) {
                const int32_t drop = sampleIndex(gap);
                if (collected >= drop) {
                    keepFrom = drop;
                    keep = collected - drop;
                }
            }
            mDidAddSoundWhileNotRecording = false;
        }
        oldBuffer = swapInClearedBuffer(keepFrom, keep);
        mCurrentAudioFrame = keep;

        mIsRecording = true;
        mImagePaths.clear();
        if (!mAddFullPreRecordingSound) mAnimationLayers.clear();
        mStartListeningTime = now;
        mStartListeningAudioFrame = -1;
        mDidStartToListen = false;
        mEndTime = 0.0;
        if (mRecordingPaused) openListeningSpan(now);
    }
    // Nothing writes or reads the old buffer any more: it becomes the next start's spare.
    std::memset(oldBuffer, 0, sizeof(int16_t) * kNumberOfFramesMax);
}

int16_t* AnimRecording::swapInClearedBuffer(int32_t keepFrom, int32_t keep) {
    int16_t* const old = mAudioBuffer.load();
    if (keep > 0) std::memcpy(mSpareBuffer, old + keepFrom, sizeof(int16_t) * keep);
    mAudioBuffer = mSpareBuffer;
    mSpareBuffer = old;
    return old;
}

void AnimRecording::markRecordingStop() {
    if (mRecordingPaused) setRecordingPaused(false);
    mEndTime = plat::now();
}

void AnimRecording::stopRecording(const std::string& restingPosePath) {
    Lock lock(mLock);
    isVideoProcessed = false;
    mIsRecording = false;
    if (mEndTime == 0.0) markRecordingStop();
    mIsAnimationReplay = true;
    processImagesWithTime(restingPosePath);
}

void AnimRecording::reInitForNewRecording() {
    mEndTime = 0.0;
    mIsAnimationReplay = false;
}

// ---------------------------------------------------------------------------------------
// Clock and spans

double AnimRecording::recordingTime() const {
    const double end = mEndTime.load();
    return (end != 0.0 ? end : plat::now()) - mStartTime.load();
}

double AnimRecording::recordingTimeToTimeStamp(double wallClockSeconds) const {
    return wallClockSeconds - mStartTime.load();
}

void AnimRecording::seekRecordingOneFrameForward() {
    mStartTime = mStartTime - 0.1;
}

void AnimRecording::openListeningSpan(double now) {
    mDidStartToListen = true;
    mStartListeningTime = now;
    mStartListeningAudioFrame = sampleIndex(mStartListeningTime - mStartTime);
}

void AnimRecording::markListeningStart() {
    if (!mIsRecording || mRecordingPaused) return;
    openListeningSpan(plat::now());
}

void AnimRecording::markListeningStop() {
    if (!mIsRecording || mRecordingPaused || !mDidStartToListen) return;
    mDidStartToListen = false;
    // The clock reads again what it read when the span opened.
    if (const double listened = listeningTime(); listened > 0) mStartTime = mStartTime + listened;
}

void AnimRecording::markListeningCancelled() {
    if (!mIsRecording || mRecordingPaused) return;
    mDidStartToListen = false;
}

double AnimRecording::listeningTime() const {
    const double end = mEndTime.load();
    return (end != 0.0 ? end : plat::now()) - mStartListeningTime;
}

void AnimRecording::setRecordingPaused(bool paused) {
    Lock lock(mLock);
    if (paused) {
        markListeningStart();
        mRecordingPaused = true;
    } else {
        mRecordingPaused = false;
        markListeningStop();
    }
}

// ---------------------------------------------------------------------------------------
// Image events

void AnimRecording::addImageAtLayer(std::optional<std::string> path, int32_t layer, plat::Point position,
                                    float opacity, double timestampCorrection) {
    if (!mIsRecording || mRecordingPaused) return;
    if (!path && layer == 0) return; // the base layer always shows an image
    AnimRecordingImage event =
        AnimRecordingImage::animationImage(std::move(path), recordingTime() + timestampCorrection);
    event.imagePosition = position;
    event.layerIndex = layer;
    event.imageOpacity = opacity;
    getAnimationLayer(layer, true)->push_back(std::move(event));
}

void AnimRecording::addImageAtLayer(std::optional<std::string> path, int32_t layer, plat::Point position,
                                    float opacity) {
    addImageAtLayer(std::move(path), layer, position, opacity, 0.0);
}

void AnimRecording::addImageWithTimestampCorrection(std::optional<std::string> path,
                                                    double timestampCorrection) {
    addImageAtLayer(std::move(path), 0, plat::Point{}, 1.0f, timestampCorrection);
}

void AnimRecording::addImage(std::optional<std::string> path) {
    addImageAtLayer(std::move(path), 0, plat::Point{}, 1.0f, 0.0);
}

std::vector<AnimRecordingImage>* AnimRecording::getAnimationLayer(int32_t layer, bool createIfMissing) {
    if (auto found = mAnimationLayers.find(layer); found != mAnimationLayers.end()) return &found->second;
    if (!createIfMissing) return nullptr;
    std::vector<AnimRecordingImage>& events = mAnimationLayers[layer];
    events.reserve(kLayerEventsReserve);
    return &events;
}

// ---------------------------------------------------------------------------------------
// Audio

int32_t AnimRecording::addAudio(const int16_t* samples, int32_t numOfFrames) {
    if (mIsAnimationReplay || mEndTime != 0.0) return 0;
    Lock lock(mLock);
    // Again under the lock: a take that ended meanwhile keeps its audio as the stop left it.
    if (mIsAnimationReplay || mEndTime != 0.0) return 0;
    if (!mIsRecording && !mDidAddSoundWhileNotRecording) {
        mDidAddSoundWhileNotRecording = true;
        mPreRecSoundStartTime = plat::now(); // the moment the current sound began
    }
    const int32_t position = mCurrentAudioFrame;
    const int32_t stored = std::max(0, std::min(kNumberOfFramesMax - position, numOfFrames));
    if (stored == 0 || samples == nullptr) return 0;
    std::memcpy(mAudioBuffer.load() + position, samples, sizeof(int16_t) * stored);
    mCurrentAudioFrame = position + stored;
    return stored;
}

uint32_t AnimRecording::readAudioFromBuffer(int16_t* destination, uint32_t startIndex,
                                            uint32_t numOfFrames) const {
    const auto length = static_cast<uint32_t>(std::max(0, mCurrentAudioFrame.load()));
    if (startIndex >= length || destination == nullptr) return 0;
    const uint32_t copied = std::min(numOfFrames, length - startIndex);
    std::memcpy(destination, mAudioBuffer.load() + startIndex, sizeof(int16_t) * copied);
    return copied;
}

void AnimRecording::clearAudioBufferFromRecordingTime(bool force) {
    if (!force && (mIsAnimationReplay || mEndTime != 0.0)) return;
    Lock lock(mLock);
    // Again under the lock: a take that ended meanwhile keeps its audio length.
    if (!force && (mIsAnimationReplay || mEndTime != 0.0)) return;
    if (mIsRecording || force) {
        // Sound queued ahead of the clock and not yet heard is removed; the next sound
        // starts exactly at the clock's position.
        const int32_t old = mCurrentAudioFrame;
        updateAudioBufferFromRecordingTime(force);
        zeroSamples(mCurrentAudioFrame, old);
    } else {
        mCurrentAudioFrame = 0;
        mDidAddSoundWhileNotRecording = false;
        if (mAddFullPreRecordingSound) {
            mAnimationLayers.clear();
            mStartTime = plat::now();
        }
    }
}

void AnimRecording::updateAudioBufferFromRecordingTime(bool force) {
    if (!force && !mIsRecording) return;
    Lock lock(mLock);
    // The clock can run past the buffer (a long reply written ahead); the position stays in it.
    mCurrentAudioFrame = std::clamp(sampleIndex(recordingTime()), 0, kNumberOfFramesMax);
}

int32_t AnimRecording::addAudioFromSoundProcessingBufferToSoundStartMark(const SoundProcessing& processing) {
    const int32_t mark = mStartListeningAudioFrame;
    if (mark < 0 || mark >= kNumberOfFramesMax) return 0;
    Lock lock(mLock);
    return processing.CopyBuffer(mAudioBuffer.load() + mark, kNumberOfFramesMax - mark);
}

void AnimRecording::zeroSamples(int32_t from, int32_t to) {
    from = std::clamp(from, 0, kNumberOfFramesMax);
    to = std::clamp(to, 0, kNumberOfFramesMax);
    if (to > from) std::memset(mAudioBuffer.load() + from, 0, sizeof(int16_t) * (to - from));
}
