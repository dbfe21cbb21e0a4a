// The take's video export: MP4 through the video encoder, or MJPEG AVI through our writer.
#include "recording/AnimRecording.h"

#include "animation/SoundAnimation.h"
#include "audio/AQRecorder.h"
#include "audio/ConvertAudio/ConvertAudioUtils.h"
#include "recording/MJPEG/AviWriter.h"

#include "platform/audio/CAXException.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageDrawing.h"
#include "platform/media/FFmpegDriver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// This rate matches the "-r 10" given to the encoder and the 10 frames that each AVI audio chunk
// spans.
constexpr int32_t kVideoFps = 10;
constexpr double kMP4Quality = 0.9;
constexpr double kAVIQuality = 0.6;

struct VideoSettings {
    plat::Size mp4Size;
    int32_t mp4BitRate;
    plat::Size aviSize;
};

VideoSettings videoSettings() {
    // Tablets get larger frames and double the MP4 bit rate.
    if (plat::Device::isTablet()) return {{480, 640}, 800000, {270, 360}};
    return {{320, 480}, 400000, {240, 360}};
}

std::string documentsFile(const std::string& name) {
    return plat::Paths::appendPathComponent(plat::Paths::documentsDirectory(), name);
}

// Output longer than 511 characters is cut short by snprintf.
std::string printed(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// What the system said about the last failed call, with the path it concerned.
std::string systemProblem(const std::string& what, const std::string& path, int error) {
    // An error of 0 leaves the reason off, so only the action and the path are shown.
    return what + " " + path + (error ? std::string(": ") + std::strerror(error) : std::string());
}

// `error` when it says why a file could not be written, else 0 (the conversion's libraries
// leave other numbers behind from calls that were meant to fail).
int writingError(int error) {
    // Any other code, such as ENOENT, gives 0.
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

// Writes `data` beside `path` and renames it over it, so a reader never sees half a file.
// Nothing on success, else what went wrong.
std::optional<std::string> writeAtomically(const std::string& path, const std::vector<uint8_t>& data) {
    // The process id in the name keeps two processes from sharing one temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) return systemProblem("Cannot write", path, errno);
    int error = 0;
    // Empty data writes nothing and counts as a success.
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), out) == data.size();
    if (!ok) error = errno;
    // fflush and fclose run even after a failed write so the handle is released; errno from the
    // first failure is the one kept.
    ok = std::fflush(out) == 0 && ok;
    if (!ok && !error) error = errno;
    ok = std::fclose(out) == 0 && ok;
    if (!ok && !error) error = errno;
    // The rename happens only after every step succeeded. Otherwise the temporary file is removed
    // and the target is left as it was.
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return std::nullopt;
    if (!error) error = errno;
    std::remove(temporary.c_str());
    return systemProblem("Cannot write", path, error);
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& data) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    // The size comes from seeking to the end; a failed ftell returns -1, which fails the check
    // below.
    bool ok = std::fseek(in, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(in) : -1;
    ok = ok && size >= 0 && std::fseek(in, 0, SEEK_SET) == 0;
    if (ok) {
        data.resize(size_t(size));
        ok = std::fread(data.data(), 1, data.size(), in) == data.size();
    }
    std::fclose(in);
    return ok;
}

// The AR folder emptied: removed (links are removed, never followed) and made again
// without its parents. Nothing on success, else what went wrong; the export goes on, and
// fails later at its first file.
std::optional<std::string> resetARFolder() {
    std::error_code ignored;
    // Errors from removal are ignored; only the recreation reports a problem.
    fs::remove_all(AnimRecording::documentsPathAR(), ignored);
    std::error_code error;
    fs::create_directory(AnimRecording::documentsPathAR(), error);
    if (!error) return std::nullopt;
    return "Cannot create the folder " + AnimRecording::documentsPathAR() + ": " + error.message();
}

void removeFile(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Turns the errno left by a failed fopen into an audio-file status. For example, EROFS becomes a
// permission error and ENOENT a not-found error.
plat::OSStatus createStatus(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return plat::kAudioFilePermissionError;
    case ENOENT:
    case ENOTDIR:
        return plat::kAudioFileNotFoundError;
    default:
        return plat::kAudioFileWriteError;
    }
}

// Writes the low bytes first, so 0x12345678 with 4 bytes gives 78 56 34 12.
void putLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

// Called by the encoder with its frame number and forwarded to the shared recording.
void updateEncodingProgress(int frameNumber) {
    AnimRecording::sharedRecording().updateProgress(frameNumber);
}

std::string AnimRecording::documentsPathAR(const std::string& name) {
    const std::string folder = documentsFile("AR");
    // An empty name gives the AR folder itself.
    return name.empty() ? folder : plat::Paths::appendPathComponent(folder, name);
}

std::string AnimRecording::videoRecordingPath() const {
    return documentsPathAR(mIsFFmpegVideo ? "AR_Video.mp4" : "AR_Video.avi");
}

void AnimRecording::deleteFilesForVideoEncoding() {
    std::error_code ignored;
    fs::remove_all(documentsPathAR(), ignored);
}

void AnimRecording::updateProgress(int32_t frameNumber) {
    if (mImagePaths.empty()) return;
    // The frame's share of the whole is scaled into the current stage. For example, with base 0.5
    // and factor 0.5, frame 50 of 100 gives 0.75; both results are capped at 1.
    const float p = std::min(float(frameNumber) / float(mImagePaths.size()), 1.0f);
    const float value = std::min(progressBarBase + p * progressBarCurrentFactor, 1.0f);
    ConvertProgressReceiver* receiver = delegate;
    if (!receiver) return;
    // postAndWait returns only after the main run loop has delivered the value.
    plat::RunLoop::main().postAndWait([receiver, value] { receiver->updateConvertProgress(value); });
}

void AnimRecording::writeFilesForVideoEncoding(ConvertProgressReceiver* receiver) {
    // Once a video is processed, later calls leave processedVideoPath and the recorded problem as
    // they are.
    if (isVideoProcessed) return;
    mExportProblem.clear();
    progressBarBase = 0.0f;
    progressBarCurrentFactor = 1.0f;
    delegate = receiver;
    // Resetting the folder also removes any earlier AR files; a failure is noted and the export
    // still goes on.
    if (const auto problem = resetARFolder()) noteExportProblem(*problem);
    mImageFinalPaths = std::vector<std::string>();
    mImageFinalPaths.reserve(mImagePaths.size());
    // The decoded base images are kept only for the span of one export.
    forgetDecodedBaseImages();
    const VideoSettings settings = videoSettings();
    if (mIsFFmpegVideo)
        exportMP4(settings.mp4Size, settings.mp4BitRate);
    else
        exportAVI(settings.aviSize);
    forgetDecodedBaseImages();
    mImageFinalPaths = std::vector<std::string>();
    // The receiver (the sharing screen) may go before the take does.
    delegate = nullptr;
}

const std::string& AnimRecording::exportProblem() const {
    return mExportProblem;
}

void AnimRecording::noteExportProblem(const std::string& problem) {
    if (mExportProblem.empty()) mExportProblem = problem;
}

void AnimRecording::forgetDecodedBaseImages() {
    mDecodedBaseImages.clear();
}

plat::ImageRef AnimRecording::decodedBaseImage(const std::string& path) {
    if (const auto found = mDecodedBaseImages.find(path); found != mDecodedBaseImages.end())
        return found->second;
    plat::ImageRef image = plat::decodeImageFile(path);
    mDecodedBaseImages.emplace(path, image);
    return image;
}

void AnimRecording::exportMP4(plat::Size size, int32_t bitRate) {
    progressBarBase = 0.0f;
    // Preparing the frames fills the first half of the progress bar, and encoding fills the
    // second.
    progressBarCurrentFactor = 0.5f;
    // The sound owes nothing to the pictures: it is made into AAC while they are prepared.
    std::future<std::optional<std::string>> soundProblem =
        std::async(std::launch::async, [this] { return writeSoundFilesForVideoEncoding(); });
    bool failed = false;
    for (size_t i = 0; i < mImagePaths.size(); ++i) {
        const AnimLayeredImage& frame = mImagePaths[i];
        std::optional<std::string> path;
        // Layered frames are merged, resized and written out, while plain frames use their base
        // file unchanged.
        if (frame.hasLayers())
            path = getJpgDataForLayeredImage(frame, size, int32_t(i), nullptr);
        else if (!frame.baseImagePath().empty())
            path = frame.baseImagePath();
        if (path)
            mImageFinalPaths.push_back(std::move(*path));
        else
            failed = true;
        if (i % 10 == 0) updateProgress(int32_t(i));
    }
    // get() blocks until the sound thread has finished.
    const std::optional<std::string> soundFailure = soundProblem.get();
    if (soundFailure && !soundFailure->empty()) noteExportProblem(*soundFailure);
    // Any sound result other than nullopt stops here, including the empty string that carries no
    // reason to note. The links are made only after the sound succeeded, and a failed frame stops
    // the export after they are made.
    if (soundFailure || !writeFilesForVideoEncodingFFMPEG() || failed) return;

    progressBarBase = 0.5f;
    progressBarCurrentFactor = 0.5f;
    const std::string video = videoRecordingPath();
    // The audio is the AAC file, copied without re-encoding. The pictures are the numbered links
    // read as an image sequence at 10 fps.
    std::string args[] = {"ffmpeg",
                          "-i",
                          documentsPathAR("AR_Audio.caf"),
                          "-f",
                          "image2",
                          "-r",
                          "10",
                          "-i",
                          documentsPathAR("AR_%04d.jpg"),
                          "-r",
                          "10",
                          "-acodec",
                          "copy",
                          "-b",
                          printed("%d", bitRate),
                          "-s",
                          printed("%dx%d", int(size.width), int(size.height)),
                          "-y",
                          video};
    // argv points into the strings of `args`, which stay alive until main_ffmpeg returns.
    char* argv[std::size(args)];
    for (size_t i = 0; i < std::size(args); ++i)
        argv[i] = args[i].data();
    const int status = main_ffmpeg(int(std::size(args)), argv, updateEncodingProgress);
    if (status != 0) {
        // An incomplete file must not be shared as if it were the video.
        removeFile(video);
        noteExportProblem("The video encoder could not make " + video);
        return;
    }
    processedVideoPath = video;
    isVideoProcessed = true;
}

void AnimRecording::exportAVI(plat::Size size) {
    // Mono, 16-bit, at the take's sample rate.
    const AviAudioFormat audio{1, 16, kSampleRate};
    const std::string video = videoRecordingPath();
    // errno is cleared so that a failure shows the writer's error and not one left over from
    // earlier.
    errno = 0;
    AviWriterState* avi =
        avi_writer_open(video.c_str(), int32_t(size.width), int32_t(size.height), "MJPG", kVideoFps, &audio);
    if (!avi) {
        noteExportProblem(systemProblem("Cannot write", video, errno));
        return;
    }

    // Every 10 picture frames are preceded by one chunk of sound. For example, 10 × 1102.5 = 11025
    // samples, one second.
    int32_t framesBeforeSound = 0;
    int32_t soundIndex = 0;
    bool failed = false;
    bool haveFrame = false;
    std::vector<uint8_t> scratch; // keeps its capacity from frame to frame
    std::vector<uint8_t> data;
    for (size_t i = 0; i < mImagePaths.size() && !failed; ++i) {
        if (framesBeforeSound == 0) {
            // soundIndex advances only by the samples actually written, so a final partial second
            // is never added.
            soundIndex += addAudioToMJPEG(soundIndex, avi, audio, 10);
            framesBeforeSound = 10;
        }
        std::optional<std::string> path = getJpgDataForLayeredImage(mImagePaths[i], size, int32_t(i), &data);
        if (path) mImageFinalPaths.push_back(std::move(*path));
        // A frame with data replaces the frame that is repeated for later frames without an image.
        if (path && !data.empty()) {
            scratch.assign(data.begin(), data.end());
            haveFrame = true;
        } else if (!haveFrame) {
            // Leading frames without an image show the first frame that has one.
            for (size_t j = i + 1; j < mImagePaths.size() && !haveFrame; ++j)
                if (getJpgDataForLayeredImage(mImagePaths[j], size, int32_t(j), &data) && !data.empty()) {
                    scratch.assign(data.begin(), data.end());
                    haveFrame = true;
                }
            // When no frame in the take yields data, nothing can be written.
            if (!haveFrame) failed = true;
        }
        // A frame without an image repeats the one before, so the file stays in step with its sound.
        if (!failed && avi_writer_add_frame(avi, scratch.data(), int32_t(scratch.size())) != 0) failed = true;
        if (i % 10 == 0) updateProgress(int32_t(i));
        --framesBeforeSound;
    }
    errno = 0;
    // The writer is closed even after a failure so its handle is released; any failure then
    // removes the file.
    const bool closed = avi_writer_close(avi) == 0;
    if (!closed) noteExportProblem(systemProblem("Cannot write", video, errno));
    if (!closed || failed || !haveFrame) {
        removeFile(video);
        return;
    }
    processedVideoPath = video;
    isVideoProcessed = true;
}

int32_t AnimRecording::addAudioToMJPEG(int32_t sampleIndex, AviWriterState* aviWriter,
                                       const AviAudioFormat& audio, int32_t imgFramesCount) const {
    // 1102.5 is 11025 / 10, the samples in one picture frame.
    const int32_t n = int32_t(imgFramesCount * 1102.5);
    const int32_t length = mCurrentAudioFrame;
    // Only a whole chunk is written; when fewer samples remain than a chunk needs, nothing is
    // written and 0 is returned.
    if (n <= 0 || sampleIndex < 0 || length - sampleIndex < n) return 0;
    // For example, 11025 samples × 1 channel × 2 bytes gives 22050 bytes.
    const int32_t bytes = n * audio.channels * (audio.bits / 8);
    if (avi_writer_add_audio(aviWriter, reinterpret_cast<const uint8_t*>(audioBuffer() + sampleIndex),
                             bytes) != 0)
        return 0;
    return n;
}

std::optional<std::string> AnimRecording::getJpgDataForLayeredImage(const AnimLayeredImage& frame,
                                                                    plat::Size size, int32_t frameNumber,
                                                                    std::vector<uint8_t>* outData) {
    std::optional<std::string> result;
    std::vector<uint8_t> data;
    try {
        std::string path;
        // Layered frames are composed and written as VideoFrameNNN.jpg in the documents folder.
        // Plain frames are cached under a name built from the parent folder, the file name and the
        // size, and reused when that file exists.
        if (frame.hasLayers()) {
            data = resizeAndRecompressImageFrame(mergeLayers(frame, *decodedBaseImage(frame.baseImagePath())),
                                                 size);
            path = documentsFile(printed("VideoFrame%03d.jpg", int(frameNumber)));
        } else {
            const fs::path base(frame.baseImagePath());
            const std::string name = base.parent_path().filename().string() + base.filename().string();
            path = documentsFile(printed("%s-%.0fx%.0f", name.c_str(), size.width, size.height));
            if (fs::exists(path)) {
                // The cached file is read only when the caller wants the bytes. Clearing `path`
                // keeps it from being written again.
                if (!outData || readWholeFile(path, data))
                    result = path;
                else
                    noteExportProblem(systemProblem("Cannot read", path, errno));
                path.clear();
            } else {
                data = resizeAndRecompressImageFrame(*decodedBaseImage(frame.baseImagePath()), size);
            }
        }
        // A fresh JPEG goes through the temporary-and-rename write, so a half-written cache file
        // is never left under the final name.
        if (!path.empty()) {
            if (const auto problem = writeAtomically(path, data))
                noteExportProblem(*problem);
            else
                result = path;
        }
    } catch (const plat::ImageError& error) {
        // An image that cannot be decoded or processed gives no path and notes its reason.
        noteExportProblem("Cannot use the picture " + error.path() + ": " + error.what());
        result.reset();
    }
    // On failure the caller's buffer is emptied, so empty data means no image.
    if (!result) data.clear();
    if (outData) *outData = std::move(data);
    return result;
}

std::vector<uint8_t> AnimRecording::resizeAndRecompressImageFrame(const plat::Image& image,
                                                                  plat::Size size) const {
    const plat::Image scaled = plat::scale(image, int(std::lround(size.width)), int(std::lround(size.height)),
                                           plat::InterpolationQuality::Medium);
    // MP4 frames use 0.9 quality and AVI frames 0.6.
    return plat::encodeJpeg(scaled, mIsFFmpegVideo ? kMP4Quality : kAVIQuality);
}

plat::Image AnimRecording::mergeLayers(const AnimLayeredImage& frame) {
    // Decodes the base image each time, without the export's cache.
    return mergeLayers(frame, *plat::decodeImageFile(frame.baseImagePath()));
}

plat::Image AnimRecording::mergeLayers(const AnimLayeredImage& frame, const plat::Image& base) {
    // The canvas has the base's size with the base drawn at its origin. Each non-null layer that
    // loads is then drawn in order at its rounded position with its opacity, so later layers cover
    // earlier ones.
    plat::Image merged(base.width(), base.height());
    plat::drawImage(merged, base, 0, 0);
    for (const AnimRecordingImage& event : frame.layeredImages()) {
        if (event.isNullImage()) continue;
        const plat::ImageRef layer = SoundAnimation::loadCachedImageWithPath(*event.imagePath);
        if (!layer) continue;
        plat::drawImage(merged, *layer, int(std::lround(event.imagePosition.x)),
                        int(std::lround(event.imagePosition.y)), event.imageOpacity);
    }
    return merged;
}

plat::Image AnimRecording::imageByCropping(const plat::Image& image, plat::Rect rect) {
    // Each part of the rectangle is rounded to the nearest whole pixel.
    return plat::crop(image, {int(std::lround(rect.origin.x)), int(std::lround(rect.origin.y)),
                              int(std::lround(rect.size.width)), int(std::lround(rect.size.height))});
}

std::optional<std::string> AnimRecording::writeSoundFilesForVideoEncoding() const {
    const std::string wav = documentsPathAR("AR_Audio.wav");
    try {
        errno = 0;
        // errno is cleared so that a failure shows the write's error.
        writeSoundToWAVFileMono(wav, AQRecorder::GetRecordingAudioFormat());
    } catch (const plat::CAXException& e) {
        // errno is saved before fputs and removeFile can change it.
        const int error = errno;
        // A sound file cut short must not become the video's sound.
        std::fputs(e.errorLine().c_str(), stderr);
        removeFile(wav);
        return systemProblem("Cannot write", wav, error);
    }
    std::error_code error;
    if (!fs::exists(wav, error)) return "Cannot find " + wav;
    const std::string caf = documentsPathAR("AR_Audio.caf");
    errno = 0;
    // nullopt means both files were made and the AAC file can be used.
    if (ConvertAudioUtils::ConvertToAAC(wav, caf)) return std::nullopt;
    // Only a failure to write has a reason the user can act on (a take without sound has none).
    const int writing = writingError(errno);
    // An empty string reports a failure with no reason to show, so exportMP4 stops without noting
    // anything.
    return writing ? systemProblem("Cannot write", caf, writing) : std::string();
}

bool AnimRecording::writeFilesForVideoEncodingFFMPEG() {
    for (size_t i = 0; i < mImageFinalPaths.size(); ++i) {
        // The link is read from inside AR: its target must not depend on the working folder.
        std::error_code error;
        // Each link's number is its index in mImageFinalPaths, which matches the AR_%04d.jpg
        // pattern that the encoder reads from 0000 onward.
        const fs::path target = fs::absolute(mImageFinalPaths[i], error);
        const std::string link = documentsPathAR(printed("AR_%04d.jpg", int(i)));
        // The link is made only when the absolute path was found; either failure stops the export.
        if (!error) fs::create_symlink(target, link, error);
        if (error) {
            noteExportProblem("Cannot make the link " + link + ": " + error.message());
            return false;
        }
        // The encoder takes the frames up to the first it cannot open: a picture that went
        // would cut the video short without a word.
        if (!fs::exists(link, error)) {
            noteExportProblem("Cannot find the picture " + target.string() +
                              (error ? ": " + error.message() : std::string()));
            return false;
        }
    }
    return true;
}

void AnimRecording::writeSoundToWAVFileMono(const std::string& path,
                                            const plat::CAStreamBasicDescription& format) const {
    // With 2 channels each sample is written twice, once per channel.
    writeSoundToWAV(path, format, 1);
}

void AnimRecording::writeSoundToWAVFile(const std::string& path,
                                        const plat::CAStreamBasicDescription& format) const {
    writeSoundToWAV(path, format, 2);
}

void AnimRecording::writeSoundToWAV(const std::string& path, const plat::CAStreamBasicDescription& format,
                                    uint32_t channels) const {
    // The header's rate is the format's rate rounded to a whole number.
    const uint32_t rate = uint32_t(std::lround(format.mSampleRate));
    const int32_t frames = std::max(0, mCurrentAudioFrame.load());
    // For example, 11025 mono frames give 22050 data bytes, and the RIFF size is 36 + 22050.
    const uint32_t dataBytes = uint32_t(frames) * channels * 2;
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + dataBytes);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    putLE(bytes, 36 + dataBytes, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE(bytes, 16, 4);
    putLE(bytes, 1, 2); // PCM
    putLE(bytes, channels, 2);
    putLE(bytes, rate, 4);
    // The byte rate is rate × channels × 2, and the block size is channels × 2.
    putLE(bytes, rate * channels * 2, 4);
    putLE(bytes, channels * 2, 2);
    putLE(bytes, 16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    putLE(bytes, dataBytes, 4);
    const int16_t* samples = audioBuffer();
    for (int32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            putLE(bytes, uint16_t(samples[i]), 2);

    FILE* out = std::fopen(path.c_str(), "wb");
    // The status comes from the errno of the failed fopen, through createStatus.
    if (!out) throw plat::CAXException("AudioFileCreateWithURL failed", createStatus(errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = std::fflush(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    // Writing, flushing and closing are all checked before the call is reported as a success.
    if (!ok) throw plat::CAXException("AudioFileWrite failed", plat::kAudioFileWriteError);
}
