#pragma once
// A view that shows one image, placed by the view's content mode.
//
// Gives: the image (shared, immutable) and the highlighted flag; no user interaction by
// default, as on the phone. Leaves out: highlighted images, image sequences (the frame
// engine sets images itself), tint.
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace plat {

class ImageView : public View {
  public:
    explicit ImageView(const Rect& frame = Rect());
    explicit ImageView(ImageRef image); // sized to the image

    const ImageRef& image() const { return image_; }
    void setImage(ImageRef image);

  private:
    ImageRef image_;
};

} // namespace plat
