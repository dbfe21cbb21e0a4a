#pragma once
// The room a picture from outside is shown in, so that it can be decoded straight to the
// size it is seen at and never holds more pixels than its view.
//
// Gives: the box of a view in pixels, two fits (scaled down keeping proportions, or the
// top-left crop) and the size a picture takes in a box. Leaves out: scaling up,
// centring and other crops, the decoding itself (ImageCodec).
namespace plat {

enum class ImageFit {
    // Scaled down, its proportions kept, until it lies within the box; a picture that
    // already fits keeps its size (nothing is scaled up).
    ScaleDown,
    // The box's worth of its top-left corner, at its own scale.
    CropTopLeft,
};

struct PixelSize {
    int width = 0, height = 0;
    bool operator==(const PixelSize&) const = default;
};

struct ImageBox {
    int width = 1, height = 1; // pixels; less than 1 counts as 1
    ImageFit fit = ImageFit::ScaleDown;

    // The box of a view of width x height points on a screen of `scale` pixels a point.
    static ImageBox shownAt(double width, double height, double scale, ImageFit fit = ImageFit::ScaleDown);
};

// The size a picture of width x height pixels takes in the box.
PixelSize fittedSize(int width, int height, const ImageBox& box);

} // namespace plat
