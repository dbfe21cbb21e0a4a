#include "platform/ui/ImageView.h"

namespace plat {

ImageView::ImageView(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
}

ImageView::ImageView(ImageRef image)
    : ImageView(image ? Rect(0, 0, image->width(), image->height()) : Rect()) {
    image_ = std::move(image);
}

void ImageView::setImage(ImageRef image) {
    if (image == image_) return;
    image_ = std::move(image);
    changed();
}

} // namespace plat
