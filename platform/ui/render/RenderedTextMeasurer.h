#pragma once
// The text measurer (TextMeasure.h) that agrees with the software renderer.
//
// Gives: wrapped text heights from the same rasterizer, line breaking and line spacing
// the renderer uses, at one pixel a point (the renderer breaks lines so at every scale).
// Leaves out: caching of measurements, measuring at other scales than one pixel a point.
#include "platform/ui/TextMeasure.h"
#include "platform/ui/render/TextRasterizer.h"

#include <memory>

namespace plat {

class RenderedTextMeasurer : public TextMeasurer {
  public:
    explicit RenderedTextMeasurer(std::shared_ptr<TextRasterizer> text) : text_(std::move(text)) {}

    double wrappedTextHeight(const std::string& text, const Font& font, double width) override;

  private:
    std::shared_ptr<TextRasterizer> text_;
};

} // namespace plat
