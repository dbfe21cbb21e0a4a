#pragma once
// One output frame of a take: the full-screen base image and, per character layer that has
// shown anything by then, the event current on that layer (null markers included).
#include "recording/AnimRecordingImage.h"

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimLayeredImage {
  public:
    const std::string& baseImagePath() const { return baseImagePath_; }
    void setBaseImagePath(std::string path) { baseImagePath_ = std::move(path); }

    // In ascending numeric order of their layers; empty when no layer has shown anything yet.
    const std::vector<AnimRecordingImage>& layeredImages() const { return layeredImages_; }
    void addLayeredImage(AnimRecordingImage image) {
        if (layeredImages_.empty()) layeredImages_.reserve(5);
        layeredImages_.push_back(std::move(image));
    }

    // True when some layer shows an image (hidden layers do not count).
    bool hasLayers() const {
        for (const AnimRecordingImage& image : layeredImages_)
            if (!image.isNullImage()) return true;
        return false;
    }

    // Offered, unused by the program: an image of `first`'s size with `first` at (0, 0) and
    // `second` over it at `position` (rounded to whole pixels) with opacity `alpha`.
    static plat::Image mergeImage(const plat::Image& first, const plat::Image& second, plat::Point position,
                                  double alpha);
    // An image of `size` (rounded to whole pixels) filled with the premultiplied `colour`.
    static plat::Image makeBlankImage(uint32_t colour, plat::Size size);

  private:
    std::string baseImagePath_;
    std::vector<AnimRecordingImage> layeredImages_;
};
