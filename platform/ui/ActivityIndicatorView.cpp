#include "platform/ui/ActivityIndicatorView.h"

#include "platform/foundation/Clock.h"
#include "platform/graphics/ImageDrawing.h"
#include "platform/ui/SpinnerSteps.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

// The wheel's spokes; the bright one moves on twelve times a second, once round a second.
constexpr int kSpokes = 12;

double sideFor(ActivityIndicatorViewStyle style) {
    return style == ActivityIndicatorViewStyle::WhiteLarge ? 37.0 : 20.0;
}

} // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style) : style_(style) {
    setUserInteractionEnabled(false);
    setHidden(true);
    sizeToFit();
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle style) {
    style_ = style;
    changed();
}

Color ActivityIndicatorView::color() const {
    if (color_) return *color_;
    return style_ == ActivityIndicatorViewStyle::Gray ? Color::gray(0.5) : Color::white();
}

void ActivityIndicatorView::setColor(const Color& color) {
    color_ = color;
    changed();
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
    changed();
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
    changed();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (hides && !animating_) setHidden(true);
}

void ActivityIndicatorView::sizeToFit() {
    const double side = sideFor(style_);
    setFrame(Rect(frame().origin.x, frame().origin.y, side, side));
}

void ActivityIndicatorView::drawOwnContent(Image& target, const PixelRect& box, double /*scale*/,
                                           const std::optional<PixelRect>& clip, double opacity) const {
    const Color ink = color();
    const double centreX = box.x + box.width / 2.0, centreY = box.y + box.height / 2.0;
    const double outer = std::min(box.width, box.height) / 2.0;
    const double dot = std::max(1.0, outer / 5.0);
    const int lead = animating_ ? brightSpoke(now(), kSpokes) : 0;
    for (int i = 0; i < kSpokes; ++i) {
        const double angle = 2.0 * M_PI * i / kSpokes;
        // Each spoke as three dots from the inner to the outer radius.
        const double shade = 0.25 + 0.75 * double(((lead - i) % kSpokes + kSpokes) % kSpokes) / (kSpokes - 1);
        for (double r = outer * 0.5; r <= outer - dot / 2.0; r += dot) {
            const int x = int(std::lround(centreX + r * std::sin(angle) - dot / 2.0));
            const int y = int(std::lround(centreY - r * std::cos(angle) - dot / 2.0));
            const int side = int(std::lround(dot));
            fillRect(target, PixelRect{x, y, side, side},
                     premultipliedPixel(ink.r, ink.g, ink.b, ink.a * (1.0 - shade * 0.75) * opacity),
                     clip ? clip->intersection(box) : box);
        }
    }
}

std::optional<double> ActivityIndicatorView::nextChangeOnItsOwn() const {
    if (!animating_) return std::nullopt;
    return nextSpokeStep(now(), kSpokes);
}

} // namespace plat
