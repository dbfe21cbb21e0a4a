#pragma once
// The take's image events, one list per layer in the order they were reported (layer 0
// is the base layer of full-screen images, 1 and up the characters), and the frame list
// built from them when the take stops: output frame i shows the clock from i/10 s to
// (i + 1)/10 s, and an event belongs to frame floor(time x 10).
//
// Threads: the main thread's, except that the replay and the export read the frame list
// of an ended take, which nothing changes until the next take starts.
#include "recording/AnimLayeredImage.h"
#include "recording/AnimRecordingImage.h"

#include <cstdint>
#include <map>
#include <vector>

class AnimRecordingFrameList {
  public:
    AnimRecordingFrameList();

    // Events.
    void addEvent(AnimRecordingImage event);
    // The event list of a layer; made empty when missing and asked to, else nullptr.
    std::vector<AnimRecordingImage>* getAnimationLayer(int32_t layer, bool createIfMissing);
    const std::map<int32_t, std::vector<AnimRecordingImage>>& animationLayers() const {
        return mAnimationLayers;
    }
    void clearEvents() { mAnimationLayers.clear(); }
    // The layers that hold events, in ascending numeric order.
    std::vector<int32_t> getLayersKeys() const;

    // Frames.
    const std::vector<AnimLayeredImage>& imagePaths() const { return mImagePaths; }
    void clearFrames() { mImagePaths.clear(); }
    // Frames in the list of a take of `seconds`: n = (int)(seconds x 10), then up to the next
    // multiple of 10 above n when n ends in 0 to 3, and to the second one when it ends in 4
    // to 9.
    static int32_t frameCountForRecordingTime(double seconds);
    // The event current at `frame`: of the events whose frame is at most `frame`, the one
    // appended last; nullptr when there is none.
    static const AnimRecordingImage* getBestRecImageForFrame(int32_t frame,
                                                             const std::vector<AnimRecordingImage>& events);
    // Output frame `frame` over `base`, with the current event of each character layer in `keys`.
    AnimLayeredImage genLayeredImageForBaseImage(const AnimRecordingImage& base,
                                                 const std::vector<int32_t>& keys, int32_t frame) const;
    // Replaces the list by `frameCount` frames made from the events; frames before the
    // first base event show it.
    void build(int32_t frameCount);

  private:
    std::map<int32_t, std::vector<AnimRecordingImage>> mAnimationLayers;
    std::vector<AnimLayeredImage> mImagePaths;
};
