/*
 * Software rendering of a view tree into an Image. render clears the target to opaque black,
 * advances a frame counter and walks the visible views. A Painter draws each view according to its
 * dynamic type, then the network activity spinner is added when it should show. Finally, scaled
 * pictures and laid-out text blocks unused for more than kKeepFrames frames are swept. Text breaks
 * into lines at one pixel a point, as RenderedTextMeasurer measures it, and only line places and
 * glyph sizes are scaled. While drawing, the Painter collects whether any animation is still
 * running and the earliest time content will change by itself; render returns both.
 */
#include "platform/ui/render/SoftwareRenderer.h"

#include "platform/graphics/ImageDrawing.h"
#include "platform/graphics/PixelMath.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/OwnContent.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SpinnerSteps.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewTree.h"
#include "platform/ui/Window.h"
#include "platform/ui/render/TextLayout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace plat {

namespace {

// Cached pictures that were not drawn in this many frames are dropped.
constexpr uint64_t kKeepFrames = 3;
// Text that may have any number of lines (a text view's, which scrolls).
constexpr int kAllLines = 1 << 20;
// Scaled copies larger than this are drawn directly instead of being kept.
constexpr int64_t kLargestCachedPixels = 4096 * 4096;

constexpr Color kHighlightBlue = Color::rgba(0.0, 0.478, 1.0);
constexpr Color kCaretBlue = Color::rgba(0.26, 0.42, 0.95);
constexpr Color kPlaceholderGray = Color::gray(0.7);

// A rectangle of points as the pixels it covers (edges rounded), for fills and clips:
// neighbouring views stay neighbours at any scale.
PixelRect coveredPixels(const Rect& r, double scale) {
    // Rounding both edges instead of origin and size means a shared edge always lands on the same
    // pixel. Example: at scale 1, views spanning 0–10.5 and 10.5–21 cover pixels 0–11 and 11–21,
    // with no gap and no overlap.
    const long x0 = std::lround(r.minX() * scale), y0 = std::lround(r.minY() * scale);
    const long x1 = std::lround(r.maxX() * scale), y1 = std::lround(r.maxY() * scale);
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

// A picture's place in pixels (origin and size rounded on their own), so that an image
// drawn at its own size stays unscaled wherever it stands.
PixelRect placedPixels(const Rect& r, double scale) {
    // Example: x −0.5 and width 10 at scale 1. coveredPixels would give −1 to 10, which is 11
    // pixels, while this gives width 10, so a 10-pixel image is drawn unscaled.
    return {int(std::lround(r.minX() * scale)), int(std::lround(r.minY() * scale)),
            int(std::lround(r.width() * scale)), int(std::lround(r.height() * scale))};
}

std::optional<PixelRect> meet(const std::optional<PixelRect>& clip, const PixelRect& rect) {
    // Without an outer clip, the rectangle itself becomes the clip.
    return clip ? clip->intersection(rect) : rect;
}

uint32_t pixelFor(const Color& c, double opacity = 1.0) {
    // Opacity scales alpha before premultiplying, so a half-transparent colour at opacity 0.5 ends
    // up at a quarter alpha.
    return premultipliedPixel(c.r, c.g, c.b, c.a * opacity);
}

PixelRect inset(const PixelRect& r, int dx, int dy) {
    // Shrinks the rectangle by dx and dy on each side. The size never goes below 0.
    return {r.x + dx, r.y + dy, std::max(0, r.width - 2 * dx), std::max(0, r.height - 2 * dy)};
}

bool stillMoving(const View& view, double now) {
    const auto& animation = view.animation();
    // A view keeps moving until start + duration × cycles. repeatCount counts as at least 1, and
    // autoreverses doubles it. Example: duration 0.5, repeatCount 3, autoreverses: 3 seconds after
    // the start.
    if (!animation || animation->duration <= 0.0) return false;
    const double cycles = std::max(1.0, animation->repeatCount) * (animation->autoreverses ? 2.0 : 1.0);
    return now < animation->start + animation->duration * cycles;
}

// How a piece of text sits in its box.
struct TextSpec {
    std::string text;
    Font font;
    Color colour;
    TextAlignment alignment = TextAlignment::Left;
    int maxLines = 1;  // 0: as many as fit the box
    bool wrap = false; // more than one line
    bool top = false;  // from the top of the box (else centred)
    bool grow = false; // every line, the block as tall as they are (the box's height unused)
    TextOverflow overflow = TextOverflow::TruncateTail;
};

// Text laid out and coloured in a box of its own, ready to be drawn.
struct TextBlock {
    // Pixel sizes at the drawn scale. lineHeight and lineSkip let drawCaret and drawTextView find
    // lines without measuring again.
    Image image{0, 0};
    int caretX = 0; // where typing would go on, in the block
    int caretY = 0;
    int lineHeight = 0;
    int lineSkip = 0;
    int lines = 0;
};

} // namespace

// Caches live across render calls, and `frame` is the clock for their `used` stamps.
struct SoftwareRenderer::Caches {
    uint64_t frame = 0;

    struct Scaled {
        std::weak_ptr<const Image> source; // the key's pointer is only valid while this lives
        Image image;
        // The frame in which the entry was last drawn; sweep compares it against the current
        // frame.
        uint64_t used;
    };
    // Keyed by the source image's address and the destination size in pixels.
    std::map<std::tuple<const Image*, int, int>, Scaled> scaled;

    struct Text {
        TextBlock block;
        uint64_t used;
    };
    // Keyed by the string textBlock builds from the text, its layout settings and the scale.
    std::unordered_map<std::string, Text> text;

    void sweep() {
        // Example: at frame 10, oldest is 7. Entries last used in frames 7–10 stay and those from
        // frame 6 or before go. Early frames drop nothing.
        const uint64_t oldest = frame > kKeepFrames ? frame - kKeepFrames : 0;
        std::erase_if(scaled, [&](const auto& entry) { return entry.second.used < oldest; });
        std::erase_if(text, [&](const auto& entry) { return entry.second.used < oldest; });
    }
};

// One Painter exists per render call. It draws each view into target_ at scale_ and records
// animating_ and nextChange_ for render to return.
class SoftwareRenderer::Painter {
  public:
    Painter(Image& target, double scale, std::optional<double> now, TextRasterizer* text, Caches& caches)
        : target_(target), scale_(scale), now_(now), text_(text), caches_(caches) {}

    bool animating() const { return animating_; }
    const std::optional<double>& nextChangeOnItsOwn() const { return nextChange_; }

    // The type checks go in order and stop at the first match. Buttons return early because a
    // pressed rounded button replaces the background fill with its own colour.
    void draw(const View& view, const ViewDrawState& state) {
        if (now_ && stillMoving(view, *now_)) animating_ = true;
        const PixelRect box = coveredPixels(state.frame, scale_);
        // Clips turn into pixels the same way frames do, so a clip edge that meets a view edge
        // lands on the same pixel.
        const std::optional<PixelRect> clip =
            state.clip ? std::optional<PixelRect>(coveredPixels(*state.clip, scale_)) : std::nullopt;
        // Pictures may overhang the view unless it clips; text never leaves its view.
        const std::optional<PixelRect> pictureClip = view.clipsToBounds() ? meet(clip, box) : clip;
        const std::optional<PixelRect> textClip = meet(clip, box);
        const double opacity = state.alpha;

        if (const auto* button = dynamic_cast<const Button*>(&view)) {
            drawButton(*button, state.frame, box, opacity, clip, pictureClip, textClip);
            return;
        }
        fill(box, view.backgroundColor(), opacity, clip);
        if (const auto* imageView = dynamic_cast<const ImageView*>(&view)) {
            drawPicture(imageView->image(), imageView->contentMode(), state.frame, opacity, pictureClip);
        } else if (const auto* label = dynamic_cast<const Label*>(&view)) {
            drawLabel(*label, state.frame.size, box, opacity, textClip);
        } else if (const auto* field = dynamic_cast<const TextField*>(&view)) {
            drawTextField(*field, state.frame.size, box, opacity, clip, textClip);
        } else if (const auto* textView = dynamic_cast<const TextView*>(&view)) {
            drawTextView(*textView, state.frame.size, box, opacity, textClip);
        } else if (const auto* progress = dynamic_cast<const ProgressView*>(&view)) {
            drawProgress(*progress, box, opacity, clip);
        } else if (const auto* cell = dynamic_cast<const TableViewCell*>(&view)) {
            drawCellDecoration(*cell, state.frame.size, box, opacity, clip, textClip);
        } else if (const auto* own = dynamic_cast<const OwnContent*>(&view)) {
            // Own content gets the text clip, so it never draws outside its view, whether or not
            // the view clips.
            own->drawOwnContent(target_, box, scale_, textClip, opacity);
            // Content drawn where nothing of it shows keeps no window drawing.
            if (!textClip->intersection(target_.bounds()).isEmpty()) noteChange(own->nextChangeOnItsOwn());
        }
    }

    // The network activity spinner: eight spokes in the top-right corner, the bright one
    // moving on eight times a second, once round a second.
    void drawActivityIndicator(const Size& window) {
        constexpr int kSpokes = 8;
        const double centreX = window.width - 12.0, centreY = 12.0, radius = 6.0, half = 1.25;
        // The bright spoke comes from the clock, so without `now` spoke 0 stays bright and no next
        // change is scheduled.
        const int lead = now_ ? brightSpoke(*now_, kSpokes) : 0;
        for (int i = 0; i < kSpokes; ++i) {
            // Angle 0 is at the top. x follows sin and y goes up with −cos, so the spokes run
            // clockwise on screen, where y grows downward.
            const double angle = 2.0 * M_PI * i / kSpokes;
            const double x = centreX + radius * std::sin(angle), y = centreY - radius * std::cos(angle);
            // The lead spoke gets full strength and every other one 0.35. Adding kSpokes keeps the
            // left operand of % non-negative.
            const double shade = 0.35 + 0.65 * double((i - lead + kSpokes) % kSpokes == 0);
            fill(coveredPixels(Rect(x - half, y - half, 2 * half, 2 * half), scale_), Color::gray(1.0), shade,
                 std::nullopt);
        }
        // Registers when the next spoke will light so the window is redrawn then even if nothing
        // else changes.
        if (now_) noteChange(nextSpokeStep(*now_, kSpokes));
    }

  private:
    void noteChange(const std::optional<double>& at) {
        // Keeps the earliest of all reported times; an empty optional reports nothing.
        if (at && (!nextChange_ || *at < *nextChange_)) nextChange_ = at;
    }

    int points(double value) const { return int(std::lround(value * scale_)); }
    // Example: at scale 0.5, lround(0.5) = 1 pixel; at scale 3, 3 pixels.
    int hairline() const { return std::max(1, points(1.0)); }

    void fill(const PixelRect& rect, const Color& colour, double opacity,
              const std::optional<PixelRect>& clip) {
        // Clear colours and zero opacity draw nothing.
        if (colour.isClear() || opacity <= 0.0) return;
        fillRect(target_, rect, pixelFor(colour, opacity), clip);
    }

    void stroke(const PixelRect& r, const Color& colour, double opacity,
                const std::optional<PixelRect>& clip) {
        // The width is capped at the shorter side so a thin rectangle's lines stay inside it. The
        // sides run between the top and bottom lines, so no corner pixel is filled twice, which
        // would show with a translucent colour.
        const int w = std::min(hairline(), std::min(r.width, r.height));
        if (w <= 0) return;
        const uint32_t pixel = pixelFor(colour, opacity);
        fillRect(target_, {r.x, r.y, r.width, w}, pixel, clip);
        fillRect(target_, {r.x, r.y + r.height - w, r.width, w}, pixel, clip);
        fillRect(target_, {r.x, r.y + w, w, r.height - 2 * w}, pixel, clip);
        fillRect(target_, {r.x + r.width - w, r.y + w, w, r.height - 2 * w}, pixel, clip);
    }

    // ---- pictures ----

    void drawPicture(const ImageRef& image, ContentMode mode, const Rect& frame, double opacity,
                     const std::optional<PixelRect>& clip) {
        // A null or empty image draws nothing.
        if (!image || image->isEmpty()) return;
        const Rect where = contentRect(mode, frame, Size{double(image->width()), double(image->height())});
        const PixelRect destination = placedPixels(where, scale_);
        if (destination.isEmpty()) return;
        // At its own size the picture is drawn unscaled, with no cached copy.
        if (destination.width == image->width() && destination.height == image->height()) {
            drawImage(target_, *image, destination.x, destination.y, opacity, clip);
            return;
        }
        // Above 4096 × 4096 = 16,777,216 destination pixels, the picture is scaled straight into
        // the target each time rather than kept.
        if (int64_t(destination.width) * destination.height > kLargestCachedPixels) {
            drawImage(target_, *image, destination, opacity, InterpolationQuality::Medium, clip);
            return;
        }
        drawImage(target_, scaledCopy(image, destination.width, destination.height), destination.x,
                  destination.y, opacity, clip);
    }

    const Image& scaledCopy(const ImageRef& image, int width, int height) {
        // The source holds only a weak reference. If the keyed image has gone and another image
        // now sits at that address, lock() yields a different pointer, so the old copy is replaced
        // instead of reused.
        const auto key = std::make_tuple(image.get(), width, height);
        auto it = caches_.scaled.find(key);
        if (it != caches_.scaled.end() && it->second.source.lock() != image) {
            caches_.scaled.erase(it); // another image now lives at that address
            it = caches_.scaled.end();
        }
        if (it == caches_.scaled.end()) {
            it = caches_.scaled
                     .emplace(key, Caches::Scaled{image,
                                                  scale(*image, width, height, InterpolationQuality::Medium),
                                                  caches_.frame})
                     .first;
        }
        // Refreshed on every hit so sweep keeps copies that are in use.
        it->second.used = caches_.frame;
        return it->second.image;
    }

    // ---- text ----

    // The text laid out in `room` (points), drawn in a box of width x height pixels.
    const TextBlock& textBlock(const TextSpec& spec, Size room, int width, int height) {
        const uint32_t colour = pixelFor(spec.colour);
        // The key is the text, a '\0' and then comma-separated numbers. The font size is counted
        // in 1/64 points, so 16 points becomes 1024. For growing text the room and box heights are
        // replaced by 0, since its height comes from its lines. The scale enters by its exact bit
        // pattern, so two scales never share a block.
        std::string key = spec.text;
        key += '\0';
        for (int number : {int(std::lround(spec.font.size * 64)), int(spec.font.bold), int(colour),
                           int(spec.alignment), spec.maxLines, int(spec.wrap), int(spec.top), int(spec.grow),
                           int(spec.overflow), int(std::lround(room.width)),
                           spec.grow ? 0 : int(std::lround(room.height)), width, spec.grow ? 0 : height}) {
            key += std::to_string(number);
            key += ',';
        }
        key += std::to_string(std::bit_cast<uint64_t>(scale_));
        auto it = caches_.text.find(key);
        if (it == caches_.text.end())
            it = caches_.text.emplace(key, Caches::Text{layOut(spec, colour, room, width, height), 0}).first;
        it->second.used = caches_.frame;
        return it->second.block;
    }

    // The lines break where the views measured them (RenderedTextMeasurer): at one pixel a
    // point in the room the view has in points, so a view sized to its text holds every line
    // at any scale. Only their places and glyphs are scaled: the lines a scaled line skip
    // apart (rounded down), the glyphs at the scaled size, made smaller while a line would
    // come out wider, or the block taller, than both its box and its measure scaled (a
    // font's heights and widths round to whole pixels and do not scale exactly).
    TextBlock layOut(const TextSpec& spec, uint32_t colour, Size room, int width, int height) {
        const bool bold = spec.font.bold;
        const int measuredSize = std::max(1, int(std::lround(spec.font.size)));
        const auto measured = text_->metrics(measuredSize, bold);
        const int measuredSkip = std::max(1, measured.lineSkip);
        const int roomHeight = int(std::lround(room.height));
        // Example: room 50, height 18, skip 20 gives (50 − 18) / 20 + 1 = 2 lines. A room shorter
        // than one line still gets 1.
        const int fitting =
            roomHeight >= measured.height ? (roomHeight - measured.height) / measuredSkip + 1 : 1;
        TextLayoutRules rules;
        rules.width = int(std::lround(room.width));
        rules.maxLines = spec.grow            ? kAllLines
                         : spec.maxLines == 0 ? fitting
                                              : std::min(spec.maxLines, fitting);
        rules.wrap = spec.wrap;
        rules.overflow = spec.overflow;
        // Lines break at the measured size (one pixel a point) in the room's width, which is how
        // the view sized itself.
        const auto lines = layoutLines(spec.text, rules, [&](const std::string& line) {
            return text_->measure(line, measuredSize, bold);
        });

        // The 1e-9 keeps a product that is whole except for floating error from losing a pixel.
        // Example: 0.29 × 100 gives 28.999999999999996, which this floors to 29.
        const auto scaledDown = [&](double measure) { return int(std::floor(measure * scale_ + 1e-9)); };
        const int lineSkip = std::max(1, scaledDown(measuredSkip));
        // The block is never shorter than its box, and each line may be as wide as the box or its
        // own scaled measure.
        const int blockHeight =
            std::max(height, scaledDown(int(lines.size() - 1) * measuredSkip + measured.height));
        std::vector<int> widest(lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            widest[i] = std::max(width, scaledDown(text_->measure(lines[i], measuredSize, bold)));
        // The drawn size steps down one pixel at a time from the scaled font size until every line
        // fits its widest[i]. Unless the block grows, the lines' total height must also fit
        // blockHeight. It stops at 1 pixel even if nothing fits.
        const auto fits = [&](int size) {
            if (!spec.grow &&
                int(lines.size() - 1) * lineSkip + text_->metrics(size, bold).height > blockHeight)
                return false;
            for (size_t i = 0; i < lines.size(); ++i)
                if (text_->measure(lines[i], size, bold) > widest[i]) return false;
            return true;
        };
        int pixelSize = std::max(1, points(spec.font.size));
        while (pixelSize > 1 && !fits(pixelSize))
            --pixelSize;
        const auto metrics = text_->metrics(pixelSize, bold);

        TextBlock block;
        // Heights use the metrics at the size actually drawn, but lines are spaced by the scaled
        // skip.
        const int total = int(lines.size() - 1) * lineSkip + metrics.height;
        if (spec.grow) height = total;
        block.image = Image(std::max(0, width), std::max(0, height));
        block.lineHeight = metrics.height;
        block.lineSkip = lineSkip;
        block.lines = int(lines.size());
        // Example: box 40, total 30 gives top 5. When the text is taller than the box, top goes
        // negative and the image cuts off both ends equally.
        const int top = spec.top ? 0 : (height - total) / 2;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Empty lines are neither measured nor rendered, but they still move the caret to
            // their start.
            const int lineWidth = lines[i].empty() ? 0 : text_->measure(lines[i], pixelSize, bold);
            int x = 0;
            if (spec.alignment == TextAlignment::Center) x = (width - lineWidth) / 2;
            if (spec.alignment == TextAlignment::Right) x = width - lineWidth;
            const int y = top + int(i) * lineSkip;
            if (!lines[i].empty()) {
                Image coverage = text_->renderLine(lines[i], pixelSize, bold);
                tint(coverage, colour);
                drawImage(block.image, coverage, x, y);
            }
            // Overwritten on each line, so the caret ends up after the last line's text.
            block.caretX = x + lineWidth;
            block.caretY = y;
        }
        return block;
    }

    // Draws the text in `box`, the pixels of `room` (points); returns the block (for the
    // caret) or nullptr without a font.
    const TextBlock* drawText(const TextSpec& spec, Size room, const PixelRect& box, double opacity,
                              const std::optional<PixelRect>& clip) {
        // Without a rasterizer or with an empty box nothing is drawn and no block is returned, so
        // no caret follows.
        if (!text_ || box.isEmpty()) return nullptr;
        const TextBlock& block = textBlock(spec, room, box.width, box.height);
        drawImage(target_, block.image, box.x, box.y, opacity, clip);
        return &block;
    }

    void drawCaret(const TextBlock* block, const PixelRect& box, double opacity,
                   const std::optional<PixelRect>& clip) {
        if (!block) return;
        // The caret is two hairlines wide and as tall as a line. It is pulled left to stay inside
        // the box's right edge.
        const int x = std::min(box.x + block->caretX, box.x + box.width - hairline() * 2);
        fillRect(target_, {x, box.y + block->caretY, hairline() * 2, block->lineHeight},
                 pixelFor(kCaretBlue, opacity), clip);
    }

    // ---- views ----

    void drawButton(const Button& button, const Rect& frame, const PixelRect& box, double opacity,
                    const std::optional<PixelRect>& clip, const std::optional<PixelRect>& pictureClip,
                    const std::optional<PixelRect>& textClip) {
        const bool rounded = button.buttonType() == ButtonType::RoundedRect;
        // Only an enabled, highlighted rounded-rect button shows the pressed blue.
        const bool pressed = rounded && button.isHighlighted() && button.isEnabled();
        fill(box, pressed ? kHighlightBlue : button.backgroundColor(), opacity, clip);
        if (rounded) stroke(box, Color::gray(0.55), opacity, clip);
        // The background picture is stretched to the frame, then the image is drawn in the
        // button's content mode, then the title is centred over the whole frame.
        drawPicture(button.currentBackgroundImage(), ContentMode::ScaleToFill, frame, opacity, pictureClip);
        drawPicture(button.currentImage(), button.contentMode(), frame, opacity, pictureClip);
        const std::string title = button.currentTitle();
        if (title.empty()) return;
        TextSpec spec{title, button.titleFont(), button.currentTitleColor()};
        spec.alignment = TextAlignment::Center;
        drawText(spec, frame.size, box, opacity, textClip);
    }

    void drawLabel(const Label& label, Size room, const PixelRect& box, double opacity,
                   const std::optional<PixelRect>& clip) {
        if (label.text().empty()) return;
        TextSpec spec{label.text(), label.font(), label.textColor(), label.textAlignment()};
        spec.maxLines = label.numberOfLines();
        // One line means no wrapping. Zero means maxLines 0, which lays out as many lines as the
        // height fits.
        spec.wrap = label.numberOfLines() != 1;
        drawText(spec, room, box, opacity, clip);
    }

    void drawTextField(const TextField& field, Size room, const PixelRect& box, double opacity,
                       const std::optional<PixelRect>& clip, const std::optional<PixelRect>& textClip) {
        switch (field.borderStyle()) {
        case TextBorderStyle::None:
            break;
        case TextBorderStyle::Line:
            stroke(box, Color::black(), opacity, clip);
            break;
        case TextBorderStyle::Bezel:
            stroke(box, Color::gray(0.45), opacity, clip);
            break;
        case TextBorderStyle::RoundedRect:
            // The rounded style paints white over the view's background before its border.
            fill(box, Color::white(), opacity, clip);
            stroke(box, Color::gray(0.7), opacity, clip);
            break;
        }
        // The margin is horizontal only: 8 points for the rounded style and 4 otherwise, taken off
        // both the pixel box and the room in points.
        const double margin = field.borderStyle() == TextBorderStyle::RoundedRect ? 8.0 : 4.0;
        const PixelRect inner = inset(box, points(margin), 0);
        const Size innerRoom{std::max(0.0, room.width - 2 * margin), room.height};
        TextSpec spec{field.displayText(), field.font(), field.textColor(), field.textAlignment()};
        // While editing, the end of the text stays in view where typing happens; otherwise the
        // tail is cut.
        spec.overflow = field.isEditing() ? TextOverflow::KeepEnd : TextOverflow::TruncateTail;
        // The placeholder is drawn in gray under the empty text. The empty text still goes through
        // drawText, so the caret has a block to sit in.
        if (spec.text.empty() && !field.placeholder().empty()) {
            TextSpec placeholder = spec;
            placeholder.text = field.placeholder();
            placeholder.colour = kPlaceholderGray;
            drawText(placeholder, innerRoom, inner, opacity, textClip);
        }
        const TextBlock* block = drawText(spec, innerRoom, inner, opacity, textClip);
        if (field.isEditing()) drawCaret(block, inner, opacity, textClip);
    }

    // Every line of the text, scrolled by the view's offset; a line that the view's bottom
    // edge would cut is left out until it scrolls into sight whole.
    void drawTextView(const TextView& view, Size frame, const PixelRect& box, double opacity,
                      const std::optional<PixelRect>& clip) {
        const int margin = points(TextView::kTextInset);
        const PixelRect inner = inset(box, margin, margin);
        if (!text_ || inner.isEmpty()) return;
        TextSpec spec{view.text(), view.font(), view.textColor(), view.textAlignment()};
        spec.wrap = true;
        spec.top = true;
        spec.grow = true;
        // The block grows to every line, and its width is the frame less both insets in points.
        // Height 0 leaves the box height out of the layout.
        const TextBlock& block =
            textBlock(spec, Size{std::max(0.0, frame.width - 2 * TextView::kTextInset), 0.0}, inner.width, 0);
        // The model measured the lines in points; scaled, their skip is rounded down.
        const int scroll =
            std::clamp(points(view.contentOffset().y), 0, std::max(0, block.image.height() - inner.height));
        const int top = inner.y - scroll;
        int bottom = box.y + box.height;
        const int room = bottom - top - block.lineHeight; // below the first line's bottom
        if (block.lineSkip > 0 && room >= 0) {
            const int whole = room / block.lineSkip; // the last line that ends above the edge
            if (whole + 1 < block.lines) bottom = top + whole * block.lineSkip + block.lineHeight;
        }
        const PixelRect shown{box.x, box.y, box.width, bottom - box.y};
        const std::optional<PixelRect> area = meet(clip, shown);
        drawImage(target_, block.image, inner.x, top, opacity, area);
        // The caret box spans the whole block, so the block's caretX and caretY place it on the
        // last line, scrolled with the text.
        if (view.isEditing())
            drawCaret(&block, {inner.x, top, inner.width, block.image.height()}, opacity, area);
    }

    void drawProgress(const ProgressView& progress, const PixelRect& box, double opacity,
                      const std::optional<PixelRect>& clip) {
        fill(box, progress.trackColor(), opacity, clip);
        // Example: progress 0.25 in a 200-pixel track fills 50 pixels from the left.
        const int done = int(std::lround(box.width * double(progress.progress())));
        fill({box.x, box.y, done, box.height}, progress.progressColor(), opacity, clip);
    }

    void drawCellDecoration(const TableViewCell& cell, Size room, const PixelRect& box, double opacity,
                            const std::optional<PixelRect>& clip, const std::optional<PixelRect>& textClip) {
        const auto* table = dynamic_cast<const TableView*>(cell.superview());
        // The separator is a gray hairline along the cell's bottom, only in plain tables with
        // single-line separators. It is drawn before the accessory check, so cells without
        // accessories get it too.
        if (table && table->style() == TableViewStyle::Plain &&
            table->separatorStyle() == TableViewCellSeparatorStyle::SingleLine)
            fill({box.x, box.y + box.height - hairline(), box.width, hairline()}, Color::gray(0.85), opacity,
                 clip);
        const char* mark = nullptr;
        Color colour = Color::gray(0.55);
        switch (cell.accessoryType()) {
        case TableViewCellAccessory::None:
            return;
        case TableViewCellAccessory::DisclosureIndicator:
            mark = "\xE2\x80\xBA"; // "›"
            break;
        case TableViewCellAccessory::DetailDisclosureButton:
            mark = "\xE2\x80\xBA";
            colour = kHighlightBlue;
            break;
        case TableViewCellAccessory::Checkmark:
            mark = "\xE2\x9C\x93"; // "✓"
            colour = kHighlightBlue;
            break;
        }
        // The accessory mark is a bold 20-point glyph centred in a 30-point strip at the cell's
        // right edge.
        const int width = points(30.0);
        TextSpec spec{mark, Font::boldSystemFont(20.0), colour, TextAlignment::Center};
        drawText(spec, Size{30.0, room.height}, {box.x + box.width - width, box.y, width, box.height},
                 opacity, textClip);
    }

    Image& target_;
    const double scale_;
    const std::optional<double> now_;
    TextRasterizer* text_;
    Caches& caches_;
    bool animating_ = false;
    std::optional<double> nextChange_;
};

// text may be null; text drawing then does nothing.
SoftwareRenderer::SoftwareRenderer(std::shared_ptr<TextRasterizer> text)
    : text_(std::move(text)), caches_(std::make_unique<Caches>()) {}

SoftwareRenderer::~SoftwareRenderer() = default;

RenderResult SoftwareRenderer::render(const View& root, Image& target, double scale,
                                      std::optional<double> now) {
    // Every frame starts from opaque black, so nothing from the previous frame shows through.
    std::fill(target.mutablePixels(),
              target.mutablePixels() + size_t(target.width()) * size_t(target.height()),
              packPixel({0, 0, 0, 255}));
    // The frame advances before painting and the sweep runs after it, so everything drawn in this
    // frame carries the current stamp.
    ++caches_->frame;
    Painter painter(target, scale, now, text_.get(), *caches_);
    walkVisibleViews(
        root, [&](const View& view, const ViewDrawState& state) { painter.draw(view, state); }, now);
    // Drawn after every view, so the spinner sits on top.
    if (showsNetworkActivity(root)) painter.drawActivityIndicator(root.frame().size);
    caches_->sweep();
    return RenderResult{painter.animating(), painter.nextChangeOnItsOwn()};
}

// The spinner belongs to the status bar: with the bar hidden (as the application keeps it)
// it would cover the application's own buttons in that corner.
bool SoftwareRenderer::showsNetworkActivity(const View& root) {
    // The spinner is shown only when the indicator is on, the status bar shows and this root is
    // the key window.
    const Application& application = Application::sharedApplication();
    return application.isNetworkActivityIndicatorVisible() && !application.isStatusBarHidden() &&
           application.keyWindow() == &root;
}

Image SoftwareRenderer::renderImage(const View& root, double scale, std::optional<double> now) {
    const Size size = root.frame().size;
    // The image takes the root frame's size times scale, rounded. Negative sizes become 0.
    Image image(int(std::lround(std::max(0.0, size.width) * scale)),
                int(std::lround(std::max(0.0, size.height) * scale)));
    render(root, image, scale, now);
    return image;
}

} // namespace plat
