#include "recording/AnimRecordingImage.h"

#include <cmath>

AnimRecordingImage AnimRecordingImage::animationImage(std::optional<std::string> path, double timestamp) {
    AnimRecordingImage image;
    image.imagePath = std::move(path);
    image.time = timestamp;
    return image;
}

int32_t AnimRecordingImage::frameForFPS(double fps) const {
    return static_cast<int32_t>(std::floor(fps * time));
}
