/*
 * Drives one export of an ended take: the AR folder is emptied and claimed, then either an MP4 is
 * built through the video encoder or an MJPEG AVI through the AVI writer, chosen by the flag fixed
 * at construction. Frame pictures come from the frame-images helper, which notes its failures in
 * the same problem record this class reads. For MP4 the sound is converted on a second thread
 * while pictures are prepared, then links and the encoder run; for AVI, sound chunks and frames
 * are interleaved in one pass.
 */
#include "recording/AnimRecordingExporter.h"

#include "audio/AQRecorder.h"
#include "audio/ConvertAudio/ConvertAudioUtils.h"
#include "recording/AnimRecordingClock.h"
#include "recording/AnimRecordingExportFiles.h"
#include "recording/AnimRecordingWAVWriter.h"
#include "recording/MJPEG/AviWriter.h"

#include "platform/foundation/Device.h"
#include "platform/media/FFmpegDriver.h"

#include <cerrno>
#include <filesystem>
#include <future>

namespace fs = std::filesystem;
using Files = AnimRecordingExportFiles;

namespace {

constexpr int32_t kVideoFps = 10;

// The sizes for each kind: the MP4 size and bit rate, and the AVI frame size; tablets get the
// larger values.
struct VideoSettings {
    plat::Size mp4Size;
    int32_t mp4BitRate;
    plat::Size aviSize;
};

VideoSettings videoSettings() {
    if (plat::Device::isTablet()) return {{480, 640}, 800000, {270, 360}};
    return {{320, 480}, 400000, {240, 360}};
}

// `error` when it says why a file could not be written, else 0 (the conversion's libraries
// leave other numbers behind from calls that were meant to fail).
int writingError(int error) {
    // Only these codes name a cause the user can act on (full disk, quota, file too large,
    // read-only, denied, I/O); any other code, such as EINVAL, maps to 0, so the caller shows no
    // reason instead of a stray one.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EROFS:
    case EACCES:
    case EPERM:
    case EIO:
        return error;
    default:
        return 0;
    }
}

} // namespace

AnimRecordingExporter::AnimRecordingExporter(const AnimRecordingFrameList& frames,
                                             const AnimRecordingAudioBuffer& sound, bool mp4)
    : mFrames(frames), mSound(sound), mIsFFmpegVideo(mp4), mProgress(frames), mFrameImages(mp4, mProblem) {}

std::string AnimRecordingExporter::videoRecordingPath() const {
    return Files::documentsPathAR(mIsFFmpegVideo ? "AR_Video.mp4" : "AR_Video.avi");
}

// Resets all per-export state first, so a second export on the same take starts with no problem,
// base 0 and factor 1.
std::optional<std::string> AnimRecordingExporter::exportVideo(ConvertProgressReceiver* receiver) {
    mProblem.clear();
    mProgress.setProgressBarBase(0.0f);
    mProgress.setProgressBarCurrentFactor(1.0f);
    mProgress.setDelegate(receiver);
    if (const auto problem = Files::resetARFolder()) {
        // Nothing is written into another copy's folder, nor where none could be made.
        mProblem.note(*problem);
        mProgress.setDelegate(nullptr);
        return std::nullopt;
    }
    // Assigning a fresh vector, rather than calling clear(), also gives back the previous export's
    // capacity; reserve then sizes it for one path per frame.
    mImageFinalPaths = std::vector<std::string>();
    mImageFinalPaths.reserve(mFrames.imagePaths().size());
    // The decoded-image cache is dropped before and after, so each export decodes base images
    // afresh and none stay in memory once it ends.
    mFrameImages.forgetDecodedBaseImages();
    const VideoSettings settings = videoSettings();
    std::optional<std::string> video =
        mIsFFmpegVideo ? exportMP4(settings.mp4Size, settings.mp4BitRate) : exportAVI(settings.aviSize);
    mFrameImages.forgetDecodedBaseImages();
    mImageFinalPaths = std::vector<std::string>();
    // The receiver (the sharing screen) may go before the take does.
    mProgress.setDelegate(nullptr);
    return video;
}

// Frames fill the first half of the bar (factor 0.5): frame 20 of 40 reports 0 + 0.5 × 0.5 = 0.25.
std::optional<std::string> AnimRecordingExporter::exportMP4(plat::Size size, int32_t bitRate) {
    mProgress.setProgressBarBase(0.0f);
    mProgress.setProgressBarCurrentFactor(0.5f);
    // The sound owes nothing to the pictures: it is made into AAC while they are prepared.
    std::future<std::optional<std::string>> soundProblem =
        std::async(std::launch::async, [this] { return writeSoundFilesForVideoEncoding(); });
    const std::vector<AnimLayeredImage>& frames = mFrames.imagePaths();
    bool failed = false;
    for (size_t i = 0; i < frames.size(); ++i) {
        const AnimLayeredImage& frame = frames[i];
        std::optional<std::string> path;
        // A layered frame is merged and written to Documents; a plain one is used from its own
        // path without copying; a frame with neither gives no path and marks the export failed.
        if (frame.hasLayers())
            path = mFrameImages.getJpgDataForLayeredImage(frame, size, int32_t(i), nullptr);
        else if (!frame.baseImagePath().empty())
            path = frame.baseImagePath();
        if (path)
            mImageFinalPaths.push_back(std::move(*path));
        else
            failed = true;
        // Only every tenth frame (0, 10, 20, ...) is reported; each report blocks this thread
        // until the main thread has handled it.
        if (i % 10 == 0) mProgress.updateProgress(int32_t(i));
    }
    // get() waits for the sound thread; an empty string means it failed with no known reason, so
    // nothing is noted but the export still stops.
    const std::optional<std::string> soundFailure = soundProblem.get();
    if (soundFailure && !soundFailure->empty()) mProblem.note(*soundFailure);
    // Links are made only after the sound succeeded; a failed frame still ends the export even
    // when every link was made.
    if (soundFailure || !writeFilesForVideoEncodingFFMPEG() || failed) return std::nullopt;

    mProgress.setProgressBarBase(0.5f);
    mProgress.setProgressBarCurrentFactor(0.5f);
    const std::string video = videoRecordingPath();
    // The AAC file is the audio, the numbered links an image sequence at 10 frames per second, the
    // audio copied without re-encoding, bit rate and size printed as decimals (320x480 on a
    // phone), and -y overwrites.
    std::string args[] = {"ffmpeg",
                          "-i",
                          Files::documentsPathAR("AR_Audio.caf"),
                          "-f",
                          "image2",
                          "-r",
                          "10",
                          "-i",
                          Files::documentsPathAR("AR_%04d.jpg"),
                          "-r",
                          "10",
                          "-acodec",
                          "copy",
                          "-b",
                          Files::printed("%d", bitRate),
                          "-s",
                          Files::printed("%dx%d", int(size.width), int(size.height)),
                          "-y",
                          video};
    // argv points into the strings of args, which must stay alive and unchanged until the encoder
    // returns.
    char* argv[std::size(args)];
    for (size_t i = 0; i < std::size(args); ++i)
        argv[i] = args[i].data();
    // The encoder's reports go to this take's progress, whichever take is the shared one.
    const int status = main_ffmpeg(int(std::size(args)), argv, mProgress.encoderProgress());
    if (status != 0) {
        // An incomplete file must not be shared as if it were the video.
        Files::removeFile(video);
        mProblem.note("The video encoder could not make " + video);
        return std::nullopt;
    }
    return video;
}

std::optional<std::string> AnimRecordingExporter::exportAVI(plat::Size size) {
    const AviAudioFormat audio{1, 16, AnimRecordingClock::kSampleRate};
    const std::string video = videoRecordingPath();
    errno = 0;
    AviWriterState* avi =
        avi_writer_open(video.c_str(), int32_t(size.width), int32_t(size.height), "MJPG", kVideoFps, &audio);
    if (!avi) {
        mProblem.note(Files::systemProblem("Cannot write", video, errno));
        return std::nullopt;
    }

    const std::vector<AnimLayeredImage>& frames = mFrames.imagePaths();
    // Counts down to the next sound chunk: at 0 a chunk of ten frames' sound is written before the
    // frame, so frames 0, 10, 20 each start one.
    int32_t framesBeforeSound = 0;
    // Advances only by the samples actually written, so once fewer than a chunk remain it stops
    // moving and no more sound is added.
    int32_t soundIndex = 0;
    bool failed = false;
    bool haveFrame = false;
    std::vector<uint8_t> scratch; // keeps its capacity from frame to frame
    std::vector<uint8_t> data;
    for (size_t i = 0; i < frames.size() && !failed; ++i) {
        if (framesBeforeSound == 0) {
            soundIndex += addAudioToMJPEG(soundIndex, avi, audio, 10);
            framesBeforeSound = 10;
        }
        // data is emptied whenever no path comes back, so the check below also catches a frame
        // that failed.
        std::optional<std::string> path =
            mFrameImages.getJpgDataForLayeredImage(frames[i], size, int32_t(i), &data);
        if (path) mImageFinalPaths.push_back(std::move(*path));
        if (path && !data.empty()) {
            scratch.assign(data.begin(), data.end());
            haveFrame = true;
        } else if (!haveFrame) {
            // Leading frames without an image show the first frame that has one.
            for (size_t j = i + 1; j < frames.size() && !haveFrame; ++j)
                if (mFrameImages.getJpgDataForLayeredImage(frames[j], size, int32_t(j), &data) &&
                    !data.empty()) {
                    scratch.assign(data.begin(), data.end());
                    haveFrame = true;
                }
            if (!haveFrame) failed = true;
        }
        // A frame without an image repeats the one before, so the file stays in step with its sound.
        if (!failed && avi_writer_add_frame(avi, scratch.data(), int32_t(scratch.size())) != 0) failed = true;
        if (i % 10 == 0) mProgress.updateProgress(int32_t(i));
        --framesBeforeSound;
    }
    errno = 0;
    const bool closed = avi_writer_close(avi) == 0;
    if (!closed) mProblem.note(Files::systemProblem("Cannot write", video, errno));
    // An empty frame list also ends here: the loop never ran, haveFrame is false, and the file is
    // removed.
    if (!closed || failed || !haveFrame) {
        Files::removeFile(video);
        return std::nullopt;
    }
    return video;
}

int32_t AnimRecordingExporter::addAudioToMJPEG(int32_t sampleIndex, AviWriterState* aviWriter,
                                               const AviAudioFormat& audio, int32_t imgFramesCount) const {
    const int32_t n = int32_t(imgFramesCount * 1102.5);
    const int32_t length = mSound.position();
    // A chunk is written whole or not at all: with 5000 samples left and n = 11025, nothing is
    // added, so a last partial chunk is dropped.
    if (n <= 0 || sampleIndex < 0 || length - sampleIndex < n) return 0;
    const int32_t bytes = n * audio.channels * (audio.bits / 8);
    // A writer error also returns 0, so the caller's index stays put and the next chunk tries the
    // same samples again.
    if (avi_writer_add_audio(aviWriter, reinterpret_cast<const uint8_t*>(mSound.samples() + sampleIndex),
                             bytes) != 0)
        return 0;
    return n;
}

// Writes the mono WAV, checks that it exists, then converts it to AAC in the CAF file the encoder
// reads; each step returns at its first failure.
std::optional<std::string> AnimRecordingExporter::writeSoundFilesForVideoEncoding() const {
    const std::string wav = Files::documentsPathAR("AR_Audio.wav");
    if (std::optional<std::string> problem =
            writeSoundToWAVFileMono(wav, AQRecorder::GetRecordingAudioFormat()))
        return problem;
    std::error_code error;
    if (!fs::exists(wav, error)) return "Cannot find " + wav;
    const std::string caf = Files::documentsPathAR("AR_Audio.caf");
    errno = 0;
    if (ConvertAudioUtils::ConvertToAAC(wav, caf)) return std::nullopt;
    // Only a failure to write has a reason the user can act on (a take without sound has none).
    const int writing = writingError(errno);
    return writing ? Files::systemProblem("Cannot write", caf, writing) : std::string();
}

// Link i is named by its index in mImageFinalPaths (0 gives AR_0000.jpg, 12 gives AR_0012.jpg),
// the numbering the encoder's %04d pattern reads.
bool AnimRecordingExporter::writeFilesForVideoEncodingFFMPEG() {
    for (size_t i = 0; i < mImageFinalPaths.size(); ++i) {
        // The link is read from inside AR: its target must not depend on the working folder.
        std::error_code error;
        const fs::path target = fs::absolute(mImageFinalPaths[i], error);
        const std::string link = Files::documentsPathAR(Files::printed("AR_%04d.jpg", int(i)));
        if (!error) fs::create_symlink(target, link, error);
        if (error) {
            mProblem.note("Cannot make the link " + link + ": " + error.message());
            return false;
        }
        // The encoder takes the frames up to the first it cannot open: a picture that went
        // would cut the video short without a word.
        if (!fs::exists(link, error)) {
            mProblem.note("Cannot find the picture " + target.string() +
                          (error ? ": " + error.message() : std::string()));
            return false;
        }
    }
    return true;
}

// Mono and stereo differ only in the channel count passed to the WAV writer; both write position()
// samples from the start of the take's sound.
std::optional<std::string>
AnimRecordingExporter::writeSoundToWAVFileMono(const std::string& path,
                                               const plat::CAStreamBasicDescription& format) const {
    return AnimRecordingWAVWriter::write(path, format, 1, mSound.samples(), mSound.position());
}

std::optional<std::string>
AnimRecordingExporter::writeSoundToWAVFile(const std::string& path,
                                           const plat::CAStreamBasicDescription& format) const {
    return AnimRecordingWAVWriter::write(path, format, 2, mSound.samples(), mSound.position());
}
