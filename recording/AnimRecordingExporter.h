#pragma once
// The export of an ended take: an MP4 file through the video encoder when the take was
// made with an AAC encoder present, else an MJPEG AVI through our writer.
//
// MP4: each frame's picture (merged when it has layers, else the bundle's own image) is
// linked as AR/"AR_%04d.jpg", the sound is written to AR/"AR_Audio.wav" and made AAC in
// AR/"AR_Audio.caf" on a second thread meanwhile, and the encoder joins them into
// AR/"AR_Video.mp4". AVI: each frame's JPEG data goes to AR/"AR_Video.avi", one second of
// the take's sound before every ten frames. Progress runs 0 to 0.5 over the frames and 0.5
// to 1 over the encoding (MP4), or 0 to 1 over the frames (AVI).
//
// Threads: runs on the sharing screen's worker thread (or the main one), reading the
// ended take's frame list and sound without a lock: nothing writes them until the take
// is reset after the sharing screen has closed.
#include "recording/AnimRecordingAudioBuffer.h"
#include "recording/AnimRecordingExportProblem.h"
#include "recording/AnimRecordingExportProgress.h"
#include "recording/AnimRecordingFrameImages.h"
#include "recording/AnimRecordingFrameList.h"
#include "recording/ConvertProgressReceiver.h"

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AviAudioFormat;
struct AviWriterState;
namespace plat {
struct CAStreamBasicDescription;
}

class AnimRecordingExporter {
  public:
    AnimRecordingExporter(const AnimRecordingFrameList& frames, const AnimRecordingAudioBuffer& sound,
                          bool mp4);
    AnimRecordingExporter(const AnimRecordingExporter&) = delete;
    AnimRecordingExporter& operator=(const AnimRecordingExporter&) = delete;

    // Empties the AR folder and makes the video, reporting to `receiver` (may be null; it
    // is forgotten at the end). The video's path when it made one; else no video file is
    // left and exportProblem() may say why.
    std::optional<std::string> exportVideo(ConvertProgressReceiver* receiver);
    // AR/"AR_Video.mp4" or AR/"AR_Video.avi".
    std::string videoRecordingPath() const;

    AnimRecordingExportProgress& progress() { return mProgress; }
    const AnimRecordingExportProgress& progress() const { return mProgress; }
    AnimRecordingFrameImages& frameImages() { return mFrameImages; }
    const AnimRecordingFrameImages& frameImages() const { return mFrameImages; }
    const std::string& exportProblem() const { return mProblem.text(); }

    // The MP4 kind's sound files in AR (the WAV and its AAC); nothing on success, else what
    // went wrong (empty when no reason is known). Reads only the ended take, so it runs
    // beside the frames' preparation.
    std::optional<std::string> writeSoundFilesForVideoEncoding() const;
    // The MP4 kind's frame links in AR, to absolute targets; false when any is missing.
    bool writeFilesForVideoEncodingFFMPEG();
    // One AVI sound chunk: (int)(frames x 1102.5) samples from `sampleIndex` when that many
    // remain; the samples written, else 0.
    int32_t addAudioToMJPEG(int32_t sampleIndex, AviWriterState* aviWriter, const AviAudioFormat& audio,
                            int32_t imgFramesCount) const;
    // The take's sound as a WAVE file in `format`, in one channel or two; nothing on success,
    // else what went wrong ("Cannot write <path>: <the system's reason>").
    std::optional<std::string> writeSoundToWAVFileMono(const std::string& path,
                                                       const plat::CAStreamBasicDescription& format) const;
    std::optional<std::string> writeSoundToWAVFile(const std::string& path,
                                                   const plat::CAStreamBasicDescription& format) const;
    // One picture path per frame, in frame order, while an export runs.
    const std::vector<std::string>& imageFinalPaths() const { return mImageFinalPaths; }

  private:
    std::optional<std::string> exportMP4(plat::Size size, int32_t bitRate);
    std::optional<std::string> exportAVI(plat::Size size);

    const AnimRecordingFrameList& mFrames;
    const AnimRecordingAudioBuffer& mSound;
    const bool mIsFFmpegVideo;
    AnimRecordingExportProblem mProblem;
    AnimRecordingExportProgress mProgress;
    AnimRecordingFrameImages mFrameImages;
    std::vector<std::string> mImageFinalPaths;
};
