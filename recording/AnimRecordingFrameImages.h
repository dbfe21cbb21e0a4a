#pragma once
// Each output frame of a take as a JPEG picture of the export's size: a frame with
// character layers is merged, scaled and written to Documents/"VideoFrame%03d.jpg"; a
// frame without is scaled once into the cache Documents/"<folder><name>-<w>x<h>", which
// every later export of that image at that size reuses. Each base image is decoded once
// per export (the export forgets them at its start and end).
//
// Threads: the export's thread. Merging uses the shared frame-image cache, which the main
// screen leaves alone while the sharing screen covers it.
#include "recording/AnimLayeredImage.h"
#include "recording/AnimRecordingExportProblem.h"

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class AnimRecordingFrameImages {
  public:
    // Compressed at 0.9 for the MP4 kind, 0.6 for the AVI kind; what goes wrong is noted
    // in `problem`.
    AnimRecordingFrameImages(bool mp4, AnimRecordingExportProblem& problem);

    // The frame's JPEG file, or none when no image could be made or written; the data goes
    // to `outData` when given (read from the cache only then).
    std::optional<std::string> getJpgDataForLayeredImage(const AnimLayeredImage& frame, plat::Size size,
                                                         int32_t frameNumber, std::vector<uint8_t>* outData);
    // Scaled to `size` (medium interpolation) and compressed.
    std::vector<uint8_t> resizeAndRecompressImageFrame(const plat::Image& image, plat::Size size) const;
    // The base image with the character layers drawn on it; throws plat::ImageError when
    // the base image cannot be read.
    static plat::Image mergeLayers(const AnimLayeredImage& frame);
    static plat::Image mergeLayers(const AnimLayeredImage& frame, const plat::Image& base);
    // The part of `image` inside `rect`.
    static plat::Image imageByCropping(const plat::Image& image, plat::Rect rect);

    void forgetDecodedBaseImages() { mDecodedBaseImages.clear(); }

  private:
    plat::ImageRef decodedBaseImage(const std::string& path);

    const double mQuality;
    AnimRecordingExportProblem& mProblem;
    std::map<std::string, plat::ImageRef> mDecodedBaseImages;
};
