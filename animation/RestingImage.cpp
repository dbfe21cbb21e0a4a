#include "animation/RestingImage.h"

#include "platform/graphics/ImageCodec.h"

void RestingImage::setPath(const std::string& path) {
    plat::ImageRef image;
    try {
        image = plat::decodeImageFile(path);
    } catch (const plat::ImageError&) {
        image = nullptr;
    }
    std::lock_guard lock(mutex_);
    path_ = path;
    image_ = std::move(image);
}

std::string RestingImage::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

plat::ImageRef RestingImage::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}
