#pragma once
// One timed image event of a take: from `time` on (seconds on the take's clock), layer
// `layerIndex` shows `imagePath` at `imagePosition` with `imageOpacity`. No path is the
// null marker: the layer shows nothing from then on.
#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

struct AnimRecordingImage {
    std::optional<std::string> imagePath;
    double time = 0.0;
    int32_t layerIndex = 0;
    plat::Point imagePosition;
    float imageOpacity = 1.0f;

    // An event on the base layer at (0, 0), fully opaque.
    static AnimRecordingImage animationImage(std::optional<std::string> path, double timestamp);

    // The layer's key in decimal ("0" is the base layer).
    std::string layerIndexKey() const { return std::to_string(layerIndex); }
    bool isNullImage() const { return !imagePath.has_value(); }
    // The event's frame number at `fps` frames per second: floor(fps x time).
    int32_t frameForFPS(double fps) const;
};
