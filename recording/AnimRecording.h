#pragma once
// The take: one recorded performance of the main screen, what it showed as timed image
// events on layers and what the loudspeaker played as 11025 Hz mono 16-bit samples. This
// class is the take's front: each job is an object it owns, and its members forward to them.
//   AnimRecordingClock        the take's clock and its listening spans
//   AnimRecordingAudioBuffer  the take's sound, its lock and the audio thread's append
//   AnimRecordingFrameList    the image events and the frame list built at the stop
//   AnimRecordingExporter     the video export (MP4 or AVI), its progress, frame images and WAV file
// The front keeps the take's state (recording, ended, paused) and decides from it what the
// owned objects are asked to do.
//
// Threads: the main thread starts and stops takes and reports events and spans; the
// output queue appends what it plays and reads a replay back from its own thread; the
// thread that starts an output queue resynchronises the audio position; the sharing
// screen's worker exports the ended take. The audio buffer's lock guards the audio
// position and the buffer's contents, and the state the audio threads test under it; no
// other lock is taken while it is held. The flags an audio thread tests before taking the
// lock are atomics, and tested again under it, so that nothing is appended to or reset in
// a take once it has ended.
//
// Animations reach the take as their AnimationFrameRecorder and the player as its
// PlayedAudioRecorder; the program installs the shared take as both once at start-up.
#include "animation/AnimationFrameRecorder.h"
#include "audio/PlayedAudioRecorder.h"
#include "recording/AnimLayeredImage.h"
#include "recording/AnimRecordingAudioBuffer.h"
#include "recording/AnimRecordingClock.h"
#include "recording/AnimRecordingExporter.h"
#include "recording/AnimRecordingFrameList.h"
#include "recording/AnimRecordingImage.h"
#include "recording/ConvertProgressReceiver.h"

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class SoundProcessing;
struct AviAudioFormat;
struct AviWriterState;
namespace plat {
struct CAStreamBasicDescription;
}

// Forwards frames encoded so far to updateProgress of the shared take. The export hands
// the video encoder a function bound to the take it exports instead, so that a take of
// its own hears its own progress.
void updateEncodingProgress(int frameNumber);

class AnimRecording : public AnimationFrameRecorder, public PlayedAudioRecorder {
  public:
    static constexpr int32_t kSampleRate = AnimRecordingClock::kSampleRate;
    static constexpr int32_t kNumberOfFramesMax = AnimRecordingAudioBuffer::kCapacity; // 53 s

    // The program's one take, made on first use (from the main thread, while the main
    // screen loads); it asks once then whether an AAC encoder exists.
    static AnimRecording& sharedRecording();
    // Discards the shared take so that the next sharedRecording() makes a new one, as at
    // start-up; where it was installed, nothing is. For tests; nothing may hold the old take.
    static void resetSharedRecording();

    // A take of its own; the program uses sharedRecording().
    AnimRecording();
    ~AnimRecording();
    AnimRecording(const AnimRecording&) = delete;
    AnimRecording& operator=(const AnimRecording&) = delete;

    // Takes.
    void startRecording();
    void markRecordingStop(); // freezes the clock
    // Ends the take and builds its frame list; a take that showed no full-screen image
    // shows `restingPosePath` (the characters' resting pose; none when empty) throughout.
    void stopRecording(const std::string& restingPosePath);
    void reInitForNewRecording();
    bool isRecording() const { return mIsRecording.load(); }
    bool isEndTimeSet() const { return mClock.isEndTimeSet(); }
    bool isAnimationReplay() const { return mIsAnimationReplay.load(); }

    // The clock.
    double recordingTime() const { return mClock.recordingTime(); }
    double recordingTimeToTimeStamp(double wallClockSeconds) const {
        return mClock.recordingTimeToTimeStamp(wallClockSeconds);
    }
    void seekRecordingOneFrameForward() { mClock.seekOneFrameForward(); }

    // Listening spans, cut out of the clock; ignored outside a take and while paused.
    void markListeningStart();
    void markListeningStop();
    void markListeningCancelled(); // closes the span without cutting it
    double listeningTime() const { return mClock.listeningTime(); }
    int32_t startListeningAudioFrame() const { return mClock.startListeningAudioFrame(); }

    // Pause: offered, nothing in the program sets it.
    bool recordingPaused() const { return mRecordingPaused; }
    void setRecordingPaused(bool paused);
    // Keep the whole sound that played before the take: offered, nothing sets it.
    bool addFullPreRecordingSound() const { return mAddFullPreRecordingSound; }
    void setAddFullPreRecordingSound(bool keep) { mAddFullPreRecordingSound = keep; }

    // Image events (main thread). No path on a character layer hides it; no path on the
    // base layer is ignored, as is every event outside a take.
    void addImageAtLayer(std::optional<std::string> path, int32_t layer, plat::Point position, float opacity,
                         double timestampCorrection) override;
    void addImageAtLayer(std::optional<std::string> path, int32_t layer, plat::Point position, float opacity);
    void addImageWithTimestampCorrection(std::optional<std::string> path,
                                         double timestampCorrection) override;
    void addImage(std::optional<std::string> path);
    void addCurrentImage() {} // offered; does nothing
    // The event list of a layer; made empty when missing and asked to, else nullptr.
    std::vector<AnimRecordingImage>* getAnimationLayer(int32_t layer, bool createIfMissing) {
        return mFrameList.getAnimationLayer(layer, createIfMissing);
    }
    const std::map<int32_t, std::vector<AnimRecordingImage>>& animationLayers() const {
        return mFrameList.animationLayers();
    }
    const std::string& currentImagePath() const { return mCurrentImagePath; }
    void setCurrentImagePath(std::string path) { mCurrentImagePath = std::move(path); }

    // Audio. Appends what the loudspeaker plays (output queue's thread); returns the
    // samples stored, 0 once the take has ended until reInitForNewRecording or the next start.
    int32_t addAudio(const int16_t* samples, int32_t numOfFrames) override;
    // Replay source: copies up to `numOfFrames` samples from `startIndex`; 0 at or past the end.
    uint32_t readAudioFromBuffer(int16_t* destination, uint32_t startIndex,
                                 uint32_t numOfFrames) const override {
        return mAudio.read(destination, startIndex, numOfFrames);
    }
    // Moves the audio position to the clock, zeroing sound queued ahead of it (each output
    // queue start); idle and unforced, collection restarts from position 0.
    void clearAudioBufferFromRecordingTime(bool force) override;
    void updateAudioBufferFromRecordingTime(bool force);
    // Copies the transformed voice in at the listening span's start; returns the samples
    // written (0 without a span in this take).
    int32_t addAudioFromSoundProcessingBufferToSoundStartMark(const SoundProcessing& processing) {
        return mAudio.copyVoiceAt(mClock.startListeningAudioFrame(), processing);
    }
    bool didAddSoundWhileNotRecording() const { return mAudio.didAddSoundWhileNotRecording(); }

    // The audio position; after the stop, the take's audio length.
    int32_t currentAudioFrame() const { return mAudio.position(); }
    const int16_t* audioBuffer() const { return mAudio.samples(); }

    // The frame list, built at the stop; read without the lock by replay and export. Output
    // frame i shows the clock from i/10 s to (i + 1)/10 s; an event belongs to frame
    // floor(time x 10).
    const std::vector<AnimLayeredImage>& imagePaths() const { return mFrameList.imagePaths(); }
    // Frames in the list of a take of `seconds`: n = (int)(seconds x 10), then up to the next
    // multiple of 10 above n when n ends in 0 to 3, and to the second one when it ends in 4
    // to 9 (12.34 s: 130 frames, 12.45 s: 140 frames, 41.0 s: 420 frames).
    static int32_t frameCountForRecordingTime(double seconds) {
        return AnimRecordingFrameList::frameCountForRecordingTime(seconds);
    }
    // The layers that hold events, in ascending numeric order; 0 is the base layer.
    std::vector<int32_t> getLayersKeys() const { return mFrameList.getLayersKeys(); }
    // The event current at `frame`: of the events whose frame is at most `frame`, the one
    // appended last; nullptr when there is none.
    static const AnimRecordingImage* getBestRecImageForFrame(int32_t frame,
                                                             const std::vector<AnimRecordingImage>& events) {
        return AnimRecordingFrameList::getBestRecImageForFrame(frame, events);
    }
    // Output frame `frame` over `base`, with the current event of each character layer in `keys`.
    AnimLayeredImage genLayeredImageForBaseImage(const AnimRecordingImage& base,
                                                 const std::vector<int32_t>& keys, int32_t frame) const {
        return mFrameList.genLayeredImageForBaseImage(base, keys, frame);
    }
    // The export makes an MP4 file (AAC encoder present) or an MJPEG AVI; fixed at creation.
    bool isFFmpegVideo() const { return mIsFFmpegVideo; }
    // The export of this take is done; cleared by the stop.
    std::atomic<bool> isVideoProcessed{false};
    std::string processedVideoPath;

    // ---- Video export (AnimRecordingExporter) ----
    // The export of an ended take: an MP4 file through the video encoder when the take was
    // made with an AAC encoder present, else an MJPEG AVI. Runs on a worker thread (or the
    // main one); progress goes to `receiver` (may be null) on the main thread, the export
    // waiting for each report; the take forgets the receiver at the end. Success means videoRecordingPath()
    // exists afterwards and isVideoProcessed is set; a failure leaves no video file and the take unexported.
    // A take already exported returns at once.
    void writeFilesForVideoEncoding(ConvertProgressReceiver* receiver);
    // AR/"AR_Video.mp4" or AR/"AR_Video.avi".
    std::string videoRecordingPath() const { return mExporter.videoRecordingPath(); }
    // Removes the AR folder and everything in it, never following a link; the frame
    // images directly in Documents stay.
    static void deleteFilesForVideoEncoding();
    // Documents/"AR", or the file `name` in it.
    static std::string documentsPathAR(const std::string& name = {});
    // Reports frame `frameNumber` of the frame list, mapped by progressBarBase and
    // progressBarCurrentFactor to 0..1, to the delegate.
    void updateProgress(int32_t frameNumber) { mExporter.progress().updateProgress(frameNumber); }
    // The progress mapping and its receiver; the export sets them as it goes.
    float progressBarBase() const { return mExporter.progress().progressBarBase(); }
    void setProgressBarBase(float base) { mExporter.progress().setProgressBarBase(base); }
    float progressBarCurrentFactor() const { return mExporter.progress().progressBarCurrentFactor(); }
    void setProgressBarCurrentFactor(float factor) {
        mExporter.progress().setProgressBarCurrentFactor(factor);
    }
    ConvertProgressReceiver* delegate() const { return mExporter.progress().delegate(); }
    void setDelegate(ConvertProgressReceiver* receiver) { mExporter.progress().setDelegate(receiver); }
    // One frame's image as JPEG: merged, scaled and written to Documents/"VideoFrame%03d.jpg"
    // when it has layers; else scaled once into the cache Documents/"<folder><name>-<w>x<h>"
    // and reused. The file's path, or none when no image could be made or written; the data
    // goes to `outData` when given (read from the cache only then).
    std::optional<std::string> getJpgDataForLayeredImage(const AnimLayeredImage& frame, plat::Size size,
                                                         int32_t frameNumber, std::vector<uint8_t>* outData) {
        return mExporter.frameImages().getJpgDataForLayeredImage(frame, size, frameNumber, outData);
    }
    // Scaled to `size` (medium interpolation) and compressed at 0.9 (MP4) or 0.6 (AVI).
    std::vector<uint8_t> resizeAndRecompressImageFrame(const plat::Image& image, plat::Size size) const {
        return mExporter.frameImages().resizeAndRecompressImageFrame(image, size);
    }
    // The base image with the character layers drawn on it; throws plat::ImageError when
    // the base image cannot be read.
    static plat::Image mergeLayers(const AnimLayeredImage& frame);
    static plat::Image mergeLayers(const AnimLayeredImage& frame, const plat::Image& base);
    // The MP4 kind's sound files in AR (the WAV and its AAC); nothing on success, else what
    // went wrong (empty when no reason is known). Reads only the ended take, so it runs
    // beside the frames' preparation.
    std::optional<std::string> writeSoundFilesForVideoEncoding() const {
        return mExporter.writeSoundFilesForVideoEncoding();
    }
    // The MP4 kind's frame links in AR, to absolute targets; false when any is missing.
    bool writeFilesForVideoEncodingFFMPEG() { return mExporter.writeFilesForVideoEncodingFFMPEG(); }
    // What kept the last export from making its video, as the system put it, with the file
    // concerned ("Cannot write <path>: No space left on device"); empty when it made one or
    // no reason is known. Read after the export has returned.
    const std::string& exportProblem() const { return mExporter.exportProblem(); }
    // The base images decoded so far, kept so that each is decoded once per export (the
    // export forgets them at its start and end).
    void forgetDecodedBaseImages() { mExporter.frameImages().forgetDecodedBaseImages(); }
    // The take's sound as a WAVE file in `format` (one channel; the two-channel form writes
    // each sample to both). Nothing on success, else what went wrong, as the system put it,
    // with the file ("Cannot write <path>: File too large").
    std::optional<std::string> writeSoundToWAVFileMono(const std::string& path,
                                                       const plat::CAStreamBasicDescription& format) const {
        return mExporter.writeSoundToWAVFileMono(path, format);
    }
    std::optional<std::string> writeSoundToWAVFile(const std::string& path,
                                                   const plat::CAStreamBasicDescription& format) const {
        return mExporter.writeSoundToWAVFile(path, format);
    }
    // One AVI sound chunk: (int)(frames x 1102.5) samples from `sampleIndex` when that many
    // remain; the samples written, else 0.
    int32_t addAudioToMJPEG(int32_t sampleIndex, AviWriterState* aviWriter, const AviAudioFormat& audio,
                            int32_t imgFramesCount) const {
        return mExporter.addAudioToMJPEG(sampleIndex, aviWriter, audio, imgFramesCount);
    }
    // Offered: the part of `image` inside `rect`.
    static plat::Image imageByCropping(const plat::Image& image, plat::Rect rect);
    const std::vector<std::string>& imageFinalPaths() const { return mExporter.imageFinalPaths(); }

  private:
    // Ended, or its clock stopped: no sound is appended or moved without force.
    bool hasEnded() const { return mIsAnimationReplay.load() || mClock.isEndTimeSet(); }
    // Fixes the audio length from the clock and builds the frame list, at the stop.
    void processImagesWithTime(const std::string& restingPosePath);

    // Read by audio threads before they lock and again under the lock.
    std::atomic<bool> mIsAnimationReplay{false};
    std::atomic<bool> mIsRecording{false};
    bool mRecordingPaused = false;
    bool mAddFullPreRecordingSound = false;
    const bool mIsFFmpegVideo;
    std::string mCurrentImagePath;

    AnimRecordingClock mClock;
    AnimRecordingAudioBuffer mAudio;
    AnimRecordingFrameList mFrameList;
    AnimRecordingExporter mExporter; // reads the frame list and the sound: declared after them
};
