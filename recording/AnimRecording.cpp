#include "recording/AnimRecording.h"

#include "audio/ConvertAudio/ConvertAudioUtils.h"
#include "recording/AnimRecordingExportFiles.h"

#include "platform/foundation/Clock.h"

#include <algorithm>

namespace {

using HeldTake = std::unique_lock<std::recursive_mutex>;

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
    : mIsFFmpegVideo(ConvertAudioUtils::IsAACAudioEncoderAvailable()),
      mExporter(mFrameList, mAudio, mIsFFmpegVideo) {}

AnimRecording::~AnimRecording() = default;

void updateEncodingProgress(int frameNumber) {
    AnimRecording::sharedRecording().updateProgress(frameNumber);
}

// ---------------------------------------------------------------------------------------
// Takes

void AnimRecording::startRecording() {
    {
        const HeldTake held = mAudio.hold();
        const double now = plat::now();
        mIsAnimationReplay = false;
        mClock.start(now);
        // With the whole pre-take sound kept, the clock starts where that sound began.
        if (mAddFullPreRecordingSound && mAudio.didAddSoundWhileNotRecording())
            mClock.setStartTime(mAudio.preRecordingSoundStartTime());
        mAudio.startTake(now, mAddFullPreRecordingSound);
        mIsRecording = true;
        if (mRecordingPaused) mClock.openListeningSpan(now);
    }
    // The events and frames are the main thread's: emptied outside the lock, so that the
    // audio thread never waits while they are freed. The old sound is cleared there too.
    mFrameList.clearFrames();
    if (!mAddFullPreRecordingSound) mFrameList.clearEvents();
    mAudio.clearSpare();
}

void AnimRecording::markRecordingStop() {
    if (mRecordingPaused) setRecordingPaused(false);
    mClock.freeze(plat::now());
}

void AnimRecording::stopRecording(const std::string& restingPosePath) {
    {
        const HeldTake held = mAudio.hold();
        isVideoProcessed = false;
        mIsRecording = false;
        if (!mClock.isEndTimeSet()) markRecordingStop();
        mIsAnimationReplay = true;
    }
    // The take has ended: no audio thread changes its sound any more.
    processImagesWithTime(restingPosePath);
}

void AnimRecording::processImagesWithTime(const std::string& restingPosePath) {
    mFrameList.clearFrames();
    const int32_t frameCount = AnimRecordingFrameList::frameCountForRecordingTime(recordingTime());
    {
        const HeldTake held = mAudio.hold();
        clearAudioBufferFromRecordingTime(true);
        // Exact: the count is a multiple of 10, and a second of frames is 11025 samples.
        mAudio.setPosition(static_cast<int32_t>(
            std::min<int64_t>(int64_t(frameCount) * kSampleRate / 10, kNumberOfFramesMax)));
    }
    const std::vector<AnimRecordingImage>* base = mFrameList.getAnimationLayer(0, false);
    // A take with no full-screen image shows the resting pose throughout, from the clock's
    // end (ignored while paused, as every event is).
    if ((!base || base->empty()) && !restingPosePath.empty() && !mRecordingPaused)
        mFrameList.addEvent(AnimRecordingImage::animationImage(restingPosePath, recordingTime()));
    // The frames are the main thread's: built outside the lock.
    mFrameList.build(frameCount);
}

void AnimRecording::reInitForNewRecording() {
    mClock.clearEnd();
    mIsAnimationReplay = false;
}

// ---------------------------------------------------------------------------------------
// Spans

void AnimRecording::markListeningStart() {
    if (!mIsRecording || mRecordingPaused) return;
    mClock.openListeningSpan(plat::now());
}

void AnimRecording::markListeningStop() {
    if (!mIsRecording || mRecordingPaused || !mClock.isListeningSpanOpen()) return;
    mClock.closeListeningSpan();
}

void AnimRecording::markListeningCancelled() {
    if (!mIsRecording || mRecordingPaused) return;
    mClock.cancelListeningSpan();
}

void AnimRecording::setRecordingPaused(bool paused) {
    const HeldTake held = mAudio.hold();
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
    mFrameList.addEvent(std::move(event));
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

// ---------------------------------------------------------------------------------------
// Audio

int32_t AnimRecording::addAudio(const int16_t* samples, int32_t numOfFrames) {
    if (hasEnded()) return 0;
    const HeldTake held = mAudio.hold();
    // Again under the lock: a take that ended meanwhile keeps its audio as the stop left it.
    if (hasEnded()) return 0;
    return mAudio.append(samples, numOfFrames, mIsRecording);
}

void AnimRecording::clearAudioBufferFromRecordingTime(bool force) {
    if (!force && hasEnded()) return;
    const HeldTake held = mAudio.hold();
    // Again under the lock: a take that ended meanwhile keeps its audio length.
    if (!force && hasEnded()) return;
    if (mIsRecording || force) {
        // Sound queued ahead of the clock and not yet heard is removed; the next sound
        // starts exactly at the clock's position.
        mAudio.moveTo(AnimRecordingClock::sampleIndex(recordingTime()));
    } else {
        mAudio.restartCollecting();
        if (mAddFullPreRecordingSound) {
            mFrameList.clearEvents();
            mClock.setStartTime(plat::now());
        }
    }
}

void AnimRecording::updateAudioBufferFromRecordingTime(bool force) {
    if (!force && !mIsRecording) return;
    // The clock can run past the buffer (a long reply written ahead); the position stays in it.
    mAudio.setPosition(AnimRecordingClock::sampleIndex(recordingTime()));
}

// ---------------------------------------------------------------------------------------
// Export

void AnimRecording::writeFilesForVideoEncoding(ConvertProgressReceiver* receiver) {
    if (isVideoProcessed) return;
    if (std::optional<std::string> video = mExporter.exportVideo(receiver)) {
        processedVideoPath = std::move(*video);
        isVideoProcessed = true;
    }
}

void AnimRecording::deleteFilesForVideoEncoding() {
    AnimRecordingExportFiles::deleteARFolder();
}

std::string AnimRecording::documentsPathAR(const std::string& name) {
    return AnimRecordingExportFiles::documentsPathAR(name);
}

plat::Image AnimRecording::mergeLayers(const AnimLayeredImage& frame) {
    return AnimRecordingFrameImages::mergeLayers(frame);
}

plat::Image AnimRecording::mergeLayers(const AnimLayeredImage& frame, const plat::Image& base) {
    return AnimRecordingFrameImages::mergeLayers(frame, base);
}

plat::Image AnimRecording::imageByCropping(const plat::Image& image, plat::Rect rect) {
    return AnimRecordingFrameImages::imageByCropping(image, rect);
}
