/*
 * Turns a take's frames into JPEG files in Documents at export size: layered frames are merged
 * over their decoded base image and written again at each export, while plain frames are scaled
 * once and reused. Decoded base images are cached by path across frames. Failures are noted in the
 * export's shared problem record instead of reaching the caller, and the JPEG quality is fixed by
 * the video kind.
 */
#include "recording/AnimRecordingFrameImages.h"

#include "animation/SoundAnimation.h"
#include "recording/AnimRecordingExportFiles.h"

#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageDrawing.h"

#include <cerrno>
#include <cmath>
#include <filesystem>

namespace {

constexpr double kMP4FrameQuality = 0.9;
constexpr double kAVIFrameQuality = 0.6;

} // namespace

AnimRecordingFrameImages::AnimRecordingFrameImages(bool mp4, AnimRecordingExportProblem& problem)
    : mQuality(mp4 ? kMP4FrameQuality : kAVIFrameQuality), mProblem(problem) {}

// Stores whatever decodeImageFile returns under its path, so a base image shared by many frames is
// decoded once until the cache is cleared.
plat::ImageRef AnimRecordingFrameImages::decodedBaseImage(const std::string& path) {
    if (const auto found = mDecodedBaseImages.find(path); found != mDecodedBaseImages.end())
        return found->second;
    plat::ImageRef image = plat::decodeImageFile(path);
    mDecodedBaseImages.emplace(path, image);
    return image;
}

std::optional<std::string>
AnimRecordingFrameImages::getJpgDataForLayeredImage(const AnimLayeredImage& frame, plat::Size size,
                                                    int32_t frameNumber, std::vector<uint8_t>* outData) {
    using Files = AnimRecordingExportFiles;
    std::optional<std::string> result;
    std::vector<uint8_t> data;
    try {
        std::string path;
        // A merged frame is made again at every export; a scaled base image is kept for
        // later exports, which use it as they find it.
        plat::Durability durability = plat::Durability::Flushed;
        if (frame.hasLayers()) {
            data = resizeAndRecompressImageFrame(mergeLayers(frame, *decodedBaseImage(frame.baseImagePath())),
                                                 size);
            // Named by frame number with at least three digits: frame 7 becomes VideoFrame007.jpg
            // and frame 1234 becomes VideoFrame1234.jpg.
            path = Files::documentsFile(Files::mergedFrameName(frameNumber));
            durability = plat::Durability::Scratch;
        } else {
            // The name joins the base image's folder and file names with the size, so
            // Backs/sky.png at 320x480 becomes Backssky.png-320x480.
            path = Files::documentsFile(
                Files::scaledBackgroundName(frame.baseImagePath(), size.width, size.height));
            // An existing scaled file is reused; it is read only when the caller wants the bytes,
            // and path is cleared so it is not written again.
            if (std::filesystem::exists(path)) {
                if (!outData || Files::readWholeFile(path, data))
                    result = path;
                else
                    mProblem.note(Files::systemProblem("Cannot read", path, errno));
                path.clear();
            } else {
                data = resizeAndRecompressImageFrame(*decodedBaseImage(frame.baseImagePath()), size);
            }
        }
        if (!path.empty()) {
            if (const auto problem = Files::writeAtomically(path, data, durability))
                mProblem.note(*problem);
            else
                result = path;
        }
    } catch (const plat::ImageError& error) {
        mProblem.note("Cannot use the picture " + error.path() + ": " + error.what());
        result.reset();
    }
    // On any failure the caller gets empty data, which the AVI export relies on to tell a usable
    // frame apart.
    if (!result) data.clear();
    if (outData) *outData = std::move(data);
    return result;
}

// Width and height are rounded to whole pixels (319.6 becomes 320) before a medium-quality scale
// and JPEG encoding at this kind's quality.
std::vector<uint8_t> AnimRecordingFrameImages::resizeAndRecompressImageFrame(const plat::Image& image,
                                                                             plat::Size size) const {
    const plat::Image scaled = plat::scale(image, int(std::lround(size.width)), int(std::lround(size.height)),
                                           plat::InterpolationQuality::Medium);
    return plat::encodeJpeg(scaled, mQuality);
}

// Decodes the base image directly, bypassing the cache.
plat::Image AnimRecordingFrameImages::mergeLayers(const AnimLayeredImage& frame) {
    return mergeLayers(frame, *plat::decodeImageFile(frame.baseImagePath()));
}

// The canvas takes the base image's size; layers are drawn over it in list order at rounded
// positions with their opacity, and null or unloadable layers are skipped.
plat::Image AnimRecordingFrameImages::mergeLayers(const AnimLayeredImage& frame, const plat::Image& base) {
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

plat::Image AnimRecordingFrameImages::imageByCropping(const plat::Image& image, plat::Rect rect) {
    return plat::crop(image, {int(std::lround(rect.origin.x)), int(std::lround(rect.origin.y)),
                              int(std::lround(rect.size.width)), int(std::lround(rect.size.height))});
}
