#pragma once
// Makes the image a box shows from a decoder's rows, as they come.
//
// Gives: rows placed (a picture that fits, or a crop) or averaged into the smaller image
// (a box filter over premultiplied pixels), so that a large picture never exists at its
// full size; the pixels of an interlaced picture may arrive in any order, each once.
// Memory: the image made, plus, while scaling down, a sum of 4 x 32 bits a pixel of it
// (enough for any picture within the decoders' 4096 x 4096 limit).
// Leaves out: scaling up, filters finer than a box, colour conversion (rows come as
// straight RGBA).
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageBox.h"

#include <cstdint>
#include <vector>

namespace plat {

class FittedImageBuilder {
  public:
    // A picture of sourceWidth x sourceHeight pixels (as the decoder delivers it) made into
    // an image of `size`: placed as it is when the fit crops or the size is the source's,
    // scaled down otherwise. Throws std::invalid_argument for an empty size.
    FittedImageBuilder(int sourceWidth, int sourceHeight, PixelSize size, ImageFit fit);

    // Straight (not premultiplied) R, G, B, A bytes of `count` pixels of source row y, at
    // x = firstX, firstX + step, ...
    void addPixels(int y, const uint8_t* rgba, int firstX, int step, int count);
    void addRow(int y, const uint8_t* rgba) { addPixels(y, rgba, 0, 1, sourceWidth_); }
    // Source rows from this one on change nothing, so a decoder of whole rows may stop there.
    int rowsNeeded() const { return scaling_ ? sourceHeight_ : image_.height(); }

    // The image; call once, after every pixel was added.
    Image finish();

  private:
    int sourceWidth_;
    int sourceHeight_;
    bool scaling_;
    Image image_;
    // While scaling: the output column and row of each source column and row, how many
    // source columns and rows fall into each output one, and the running sums.
    std::vector<int> outColumn_, outRow_;
    std::vector<uint32_t> columnCount_, rowCount_;
    std::vector<uint32_t> sums_;
};

} // namespace plat
