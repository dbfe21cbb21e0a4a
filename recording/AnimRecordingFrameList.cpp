#include "recording/AnimRecordingFrameList.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFramesPerSecond = 10.0;
// Layer lists and the frame list grow from these sizes (a take of 45 s plus its reply).
constexpr size_t kLayerEventsReserve = 100;
constexpr size_t kFramesReserve = 495;

int32_t frameOf(const AnimRecordingImage& event) {
    return event.frameForFPS(kFramesPerSecond);
}

} // namespace

AnimRecordingFrameList::AnimRecordingFrameList() {
    mImagePaths.reserve(kFramesReserve);
}

void AnimRecordingFrameList::addEvent(AnimRecordingImage event) {
    getAnimationLayer(event.layerIndex, true)->push_back(std::move(event));
}

std::vector<AnimRecordingImage>* AnimRecordingFrameList::getAnimationLayer(int32_t layer,
                                                                           bool createIfMissing) {
    if (auto found = mAnimationLayers.find(layer); found != mAnimationLayers.end()) return &found->second;
    if (!createIfMissing) return nullptr;
    std::vector<AnimRecordingImage>& events = mAnimationLayers[layer];
    events.reserve(kLayerEventsReserve);
    return &events;
}

std::vector<int32_t> AnimRecordingFrameList::getLayersKeys() const {
    std::vector<int32_t> keys;
    keys.reserve(mAnimationLayers.size());
    for (const auto& [layer, events] : mAnimationLayers)
        keys.push_back(layer); // the map keeps them sorted
    return keys;
}

int32_t AnimRecordingFrameList::frameCountForRecordingTime(double seconds) {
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

const AnimRecordingImage*
AnimRecordingFrameList::getBestRecImageForFrame(int32_t frame,
                                                const std::vector<AnimRecordingImage>& events) {
    for (auto event = events.rbegin(); event != events.rend(); ++event)
        if (frameOf(*event) <= frame) return &*event;
    return nullptr;
}

AnimLayeredImage AnimRecordingFrameList::genLayeredImageForBaseImage(const AnimRecordingImage& base,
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

void AnimRecordingFrameList::build(int32_t frameCount) {
    mImagePaths.clear();
    const std::vector<AnimRecordingImage>* base = getAnimationLayer(0, false);
    const std::vector<int32_t> keys = getLayersKeys();
    // Without even a resting pose the frames have no base image, but still their layers.
    AnimRecordingImage currentBase = base && !base->empty() ? base->front() : AnimRecordingImage{};
    mImagePaths.reserve(size_t(std::max(frameCount, 0)));
    for (int32_t frame = 0; frame < frameCount; ++frame) {
        if (base)
            if (const AnimRecordingImage* best = getBestRecImageForFrame(frame, *base)) currentBase = *best;
        mImagePaths.push_back(genLayeredImageForBaseImage(currentBase, keys, frame));
    }
}
