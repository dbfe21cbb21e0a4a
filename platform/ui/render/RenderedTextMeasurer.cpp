/*
 * Measures wrapped text height with the renderer's own rasterizer and line breaker at one pixel a
 * point. Without a rasterizer it falls back to the estimate.
 */
#include "platform/ui/render/RenderedTextMeasurer.h"

#include "platform/ui/render/TextLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace plat {

double RenderedTextMeasurer::wrappedTextHeight(const std::string& text, const Font& font, double width) {
    if (!text_) return estimatedWrappedTextHeight(text, font, width);
    const int pixelSize = std::max(1, int(std::lround(font.size)));
    const auto metrics = text_->metrics(pixelSize, font.bold);
    TextLayoutRules rules;
    rules.width = int(std::lround(width));
    rules.maxLines = INT_MAX - 1;
    rules.wrap = true;
    const auto lines = layoutLines(
        text, rules, [&](const std::string& line) { return text_->measure(line, pixelSize, font.bold); });
    // Example: 3 lines, skip 20 and height 18 give 2 × 20 + 18 = 58. A skip below 1 counts as 1.
    return double(int(lines.size() - 1) * std::max(1, metrics.lineSkip) + metrics.height);
}

} // namespace plat
