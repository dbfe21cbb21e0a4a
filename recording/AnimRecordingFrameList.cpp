// The frame list of a take: built from the image events when the take stops.
#include "recording/AnimRecording.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFramesPerSecond = 10.0;

int32_t frameOf(const AnimRecordingImage& event) {
    return event.frameForFPS(kFramesPerSecond);
}

} // namespace

int32_t AnimRecording::frameCountForRecordingTime(double seconds) {
    // (int) drops the fraction; a clock that reads below zero or nonsense counts as zero.
    const double tenths = seconds * kFramesPerSecond;
    int32_t n = std::isfinite(tenths) && tenths > 0 ? static_cast<int32_t>(std::min(tenths, 1e8)) : 0;
    const int32_t r = n % 10;
    if (r == 0)
        n += 10;
    else if (r <= 3)
        n += 10 - r;
    else
        n += 20 - r;
    return n;
}

std::vector<int32_t> AnimRecording::getLayersKeys() const {
    std::vector<int32_t> keys;
    keys.reserve(mAnimationLayers.size());
    for (const auto& [layer, events] : mAnimationLayers)
        keys.push_back(layer); // the map keeps them sorted
    return keys;
}

const AnimRecordingImage*
AnimRecording::getBestRecImageForFrame(int32_t frame, const std::vector<AnimRecordingImage>& events) {
    for (auto event = events.rbegin(); event != events.rend(); ++event)
        if (frameOf(*event) <= frame) return &*event;
    return nullptr;
}

AnimLayeredImage AnimRecording::genLayeredImageForBaseImage(const AnimRecordingImage& base,
                                                            const std::vector<int32_t>& keys,
                                                            int32_t frame) const {
    AnimLayeredImage output;
    output.setBaseImagePath(base.imagePath.value_or(std::string()));
    for (int32_t layer : keys) {
        if (layer == 0) continue;
        const auto events = mAnimationLayers.find(layer);
        if (events == mAnimationLayers.end()) continue;
        if (const AnimRecordingImage* current = getBestRecImageForFrame(frame, events->second))
            output.addLayeredImage(*current);
    }
    return output;
}

// Runs inside the take's lock at the stop.
void AnimRecording::processImagesWithTime(const std::string& restingPosePath) {
    mImagePaths.clear();
    clearAudioBufferFromRecordingTime(true);

    const int32_t frameCount = frameCountForRecordingTime(recordingTime());
    // Exact: the count is a multiple of 10, and a second of frames is 11025 samples.
    mCurrentAudioFrame =
        static_cast<int32_t>(std::min<int64_t>(int64_t(frameCount) * kSampleRate / 10, kNumberOfFramesMax));

    const std::vector<AnimRecordingImage>* base = getAnimationLayer(0, false);
    if (!base || base->empty()) {
        // A take with no full-screen image shows the resting pose throughout; the event is
        // accepted only while the take counts as recording.
        mIsRecording = true;
        addImage(restingPosePath.empty() ? std::nullopt : std::optional<std::string>(restingPosePath));
        mIsRecording = false;
        base = getAnimationLayer(0, false);
    }
    const std::vector<int32_t> keys = getLayersKeys();

    // Without even a resting pose the frames have no base image, but still their layers.
    AnimRecordingImage currentBase = base && !base->empty() ? base->front() : AnimRecordingImage{};
    mImagePaths.reserve(size_t(frameCount));
    for (int32_t frame = 0; frame < frameCount; ++frame) {
        if (base)
            if (const AnimRecordingImage* best = getBestRecImageForFrame(frame, *base)) currentBase = *best;
        mImagePaths.push_back(genLayeredImageForBaseImage(currentBase, keys, frame));
    }
}
