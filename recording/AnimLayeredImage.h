#pragma once
// One output frame of a take: the full-screen base image and, per character layer that has
// shown anything by then, the event current on that layer (null markers included).
#include "recording/AnimRecordingImage.h"

#include <string>
#include <vector>

class AnimLayeredImage {
  public:
    const std::string& baseImagePath() const { return baseImagePath_; }
    void setBaseImagePath(std::string path) { baseImagePath_ = std::move(path); }

    const std::vector<AnimRecordingImage>& layeredImages() const { return layeredImages_; }
    void addLayeredImage(AnimRecordingImage image) { layeredImages_.push_back(std::move(image)); }

    // True when some layer shows an image (hidden layers do not count).
    bool hasLayers() const {
        for (const AnimRecordingImage& image : layeredImages_)
            if (!image.isNullImage()) return true;
        return false;
    }

  private:
    std::string baseImagePath_;
    std::vector<AnimRecordingImage> layeredImages_;
};
