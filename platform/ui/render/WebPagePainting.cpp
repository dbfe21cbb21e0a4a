#include "platform/ui/render/WebPagePainting.h"

#include "platform/graphics/ImageDrawing.h"
#include "platform/ui/render/CachedTextLines.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace plat {

namespace {

// Bytes of drawn text kept: a window of text many times over.
constexpr size_t kCachedTextBytes = size_t(32) << 20;
// Bytes of scaled pictures kept; a picture scaled larger than kScaledPictureBytes is drawn
// from the original through the clip each frame instead.
constexpr size_t kCachedPictureBytes = size_t(32) << 20;
constexpr size_t kScaledPictureBytes = size_t(4) << 20;
// Pixel coordinates are kept to this range, so that no sum of two overflows.
constexpr long kFarthestPixel = 1L << 28;
// Tiles of one repeated background drawn at most; smaller pictures are joined into tiles
// of at least kLeastTileSide pixels a side, so that a view needs far fewer.
constexpr int kMostTiles = 4096;
constexpr int kLeastTileSide = 64;
// The size of a missing picture's description, in points.
constexpr int kAltTextSize = 14;

// `points` at `scale` pixels a point, rounded, in the range pixels are kept to.
int toPixels(double points, double scale) {
    return int(std::clamp(std::lround(points * scale), -kFarthestPixel, kFarthestPixel));
}

uint32_t pixelOf(const PageColour& c, double opacity) {
    return premultipliedPixel(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0 * opacity);
}

// Where one frame draws: the page's origin in pixels (scrolled), its scale and opacity, and
// the pictures that have come.
struct Canvas {
    Image* target;
    int x, y;   // pixel of the page's point (0, scroll)
    int scroll; // whole points the page is scrolled by
    double scale;
    double opacity;
    const std::vector<ImageRef>* pictures;

    PixelRect pixels(const PageBox& p) const {
        const double top = double(p.y) - scroll;
        const int x0 = toPixels(p.x, scale), y0 = toPixels(top, scale);
        const int x1 = toPixels(double(p.x) + p.width, scale), y1 = toPixels(top + p.height, scale);
        return {x + x0, y + y0, x1 - x0, y1 - y0};
    }
};

class Painter final : public WebPagePainter {
  public:
    explicit Painter(std::shared_ptr<TextRasterizer> text)
        : text_(std::move(text)), lines_(*text_, kCachedTextBytes) {}

    void draw(const WebPageLayout& layout, const std::vector<ImageRef>& pictures, Image& target, int x, int y,
              double scale, double scrollY, const PixelRect& clip, double opacity) override {
        if (clip.isEmpty() || !(scale > 0.0)) return;
        const int scroll = int(std::clamp(std::lround(scrollY), -kFarthestPixel, kFarthestPixel));
        const Canvas canvas{&target, x, y, scroll, scale, opacity, &pictures};
        // What the clip shows, in page points, for leaving out what cannot reach it.
        const double left = std::floor((clip.x - x) / scale) - 1;
        const double top = std::floor((clip.y - y) / scale) + scroll - 1;
        const double right = left + std::ceil(clip.width / scale) + 3;
        const double bottom = top + std::ceil(clip.height / scale) + 3;
        const auto reaches = [&](const PageBox& b, int margin) {
            return double(b.x) - margin<right&& double(b.x) + b.width + margin> left &&
                   double(b.y) - margin<bottom&& double(b.y) + b.height + margin> top;
        };
        for (const PageItem& item : layout.items) {
            PixelRect within = clip;
            if (item.clip >= 0) {
                const PageBox& box = layout.clips[size_t(item.clip)];
                if (!reaches(box, 0)) continue;
                within = within.intersection(canvas.pixels(box));
                if (within.isEmpty()) continue;
            }
            std::visit(
                [&](const auto& what) {
                    using T = std::decay_t<decltype(what)>;
                    // Glyphs may reach outside their box by about their size.
                    const int margin = std::is_same_v<T, PageText> ? kLargestReach : 0;
                    if (!reaches(what.box, margin)) return;
                    paint(canvas, within, what);
                },
                item.what);
        }
    }

    void forgetPictures() override {
        pictureCache_.clear();
        pictureBytes_ = 0;
    }

  private:
    static constexpr int kLargestReach = 256;

    void paint(const Canvas& canvas, const PixelRect& within, const PageText& t) {
        if (t.text.empty()) return;
        const PixelRect at = canvas.pixels(t.box);
        const int pixelSize = std::max(1, int(std::lround(t.size * canvas.scale)));
        lines_.draw(*canvas.target, {t.text, pixelSize, t.bold, t.rightToLeft, pixelOf(t.colour, 1.0)}, at.x,
                    at.y, canvas.opacity, within);
        const int thickness = std::max(1, toPixels(1, canvas.scale));
        const int width = toPixels(t.box.width, canvas.scale);
        if (t.underline)
            fillRect(*canvas.target, {at.x, at.y + toPixels(t.ascent + 1, canvas.scale), width, thickness},
                     pixelOf(t.colour, canvas.opacity), within);
        if (t.lineThrough)
            fillRect(*canvas.target, {at.x, at.y + toPixels(t.ascent * 0.65, canvas.scale), width, thickness},
                     pixelOf(t.colour, canvas.opacity), within);
    }

    void paint(const Canvas& canvas, const PixelRect& within, const PageFill& f) {
        fillRect(*canvas.target, canvas.pixels(f.box), pixelOf(f.colour, canvas.opacity), within);
    }

    void paint(const Canvas& canvas, const PixelRect& within, const PageBorders& b) {
        const PixelRect box = canvas.pixels(b.box);
        const auto thick = [&](int width) { return std::max(1, toPixels(width, canvas.scale)); };
        const auto side = [&](int k, PixelRect rect) {
            if (b.widths[size_t(k)] <= 0 || b.colours[size_t(k)].alpha == 0) return;
            fillRect(*canvas.target, rect, pixelOf(b.colours[size_t(k)], canvas.opacity), within);
        };
        const int top = thick(b.widths[0]), right = thick(b.widths[1]), bottom = thick(b.widths[2]),
                  left = thick(b.widths[3]);
        side(0, {box.x, box.y, box.width, top});
        side(2, {box.x, box.y + box.height - bottom, box.width, bottom});
        side(3, {box.x, box.y, left, box.height});
        side(1, {box.x + box.width - right, box.y, right, box.height});
    }

    void paint(const Canvas& canvas, const PixelRect& within, const PageCheckMark& m) {
        const PixelRect area = canvas.pixels(m.box);
        const std::string mark = m.radio ? "\xE2\x97\x8F" : "\xE2\x9C\x93"; // ● or ✓
        const int pixelSize = std::max(1, area.height);
        const int width = text_->measure(mark, pixelSize, true);
        const int height = text_->metrics(pixelSize, true).height;
        lines_.draw(*canvas.target, {mark, pixelSize, true, false, premultipliedPixel(0.13, 0.13, 0.13, 1.0)},
                    area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, canvas.opacity,
                    within.intersection(area));
    }

    void paint(const Canvas& canvas, const PixelRect& within, const PageBackground& bg) {
        const PixelRect box = canvas.pixels(bg.box);
        const PixelRect clip = within.intersection(box);
        if (bg.colour.alpha > 0) fillRect(*canvas.target, box, pixelOf(bg.colour, canvas.opacity), clip);
        if (bg.picture < 0) return;
        const std::vector<ImageRef>& pictures = *canvas.pictures;
        const Image* image =
            size_t(bg.picture) < pictures.size() ? pictures[size_t(bg.picture)].get() : nullptr;
        if (!image) {
            // A picture that is not there shows its description instead.
            if (bg.alt.empty()) return;
            const int pixelSize = std::max(1, int(std::lround(kAltTextSize * canvas.scale)));
            lines_.draw(
                *canvas.target,
                {bg.alt, pixelSize, false, bg.altRightToLeft, premultipliedPixel(0.33, 0.33, 0.33, 1.0)},
                box.x + int(std::lround(2 * canvas.scale)), box.y + int(std::lround(canvas.scale)),
                canvas.opacity, clip);
            return;
        }
        if (bg.tile.width <= 0 || bg.tile.height <= 0) return;
        const PixelRect visible = clip.intersection(canvas.target->bounds());
        if (visible.isEmpty()) return;
        int w = std::max(1, toPixels(bg.tile.width, canvas.scale));
        int h = std::max(1, toPixels(bg.tile.height, canvas.scale));
        // A picture scaled past the bytes kept is sampled afresh each frame, only where seen.
        const Image* picture = nullptr;
        if (size_t(w) * size_t(h) * sizeof(uint32_t) <= kScaledPictureBytes) {
            const int across = bg.repeatX ? (kLeastTileSide + w - 1) / w : 1;
            const int down = bg.repeatY ? (kLeastTileSide + h - 1) / h : 1;
            picture = &scaledPicture(*image, w, h, across, down);
            w *= across;
            h *= down;
        }
        const PixelRect start = canvas.pixels({bg.tile.x, bg.tile.y, 0, 0});
        // Tiles start with the last one at or before the edge of what is seen, however far
        // the picture's origin lies from it (a page scrolled far down).
        const auto firstTile = [](int from, int edge, int side) {
            const long offset = long(edge) - from;
            const long tiles = offset / side - (offset % side < 0 ? 1 : 0);
            return int(from + tiles * side);
        };
        const int firstX = bg.repeatX ? firstTile(start.x, visible.x, w) : start.x;
        const int firstY = bg.repeatY ? firstTile(start.y, visible.y, h) : start.y;
        const int lastX = bg.repeatX ? visible.x + visible.width : start.x + 1;
        const int lastY = bg.repeatY ? visible.y + visible.height : start.y + 1;
        int tiles = 0;
        for (int ty = firstY; ty < lastY && tiles < kMostTiles; ty += h)
            for (int tx = firstX; tx < lastX && tiles < kMostTiles; tx += w, ++tiles) {
                if (picture)
                    drawImage(*canvas.target, *picture, tx, ty, canvas.opacity, visible);
                else
                    drawImage(*canvas.target, *image, {tx, ty, w, h}, canvas.opacity,
                              InterpolationQuality::Medium, visible);
            }
    }

    // `image` scaled to width x height, repeated `across` times and `down` times.
    const Image& scaledPicture(const Image& image, int width, int height, int across, int down) {
        if (image.width() == width && image.height() == height && across == 1 && down == 1) return image;
        const auto key = std::make_tuple(&image, width, height, across, down);
        auto found = pictureCache_.find(key);
        if (found == pictureCache_.end()) {
            Image scaled = scale(image, width, height, InterpolationQuality::Medium);
            if (across > 1 || down > 1) {
                Image tiles(width * across, height * down);
                for (int y = 0; y < down; ++y)
                    for (int x = 0; x < across; ++x)
                        drawImage(tiles, scaled, x * width, y * height);
                scaled = std::move(tiles);
            }
            if (pictureBytes_ + scaled.byteCount() > kCachedPictureBytes) forgetPictures();
            pictureBytes_ += scaled.byteCount();
            found = pictureCache_.emplace(key, std::move(scaled)).first;
        }
        return found->second;
    }

    std::shared_ptr<TextRasterizer> text_;
    CachedTextLines lines_;
    std::map<std::tuple<const Image*, int, int, int, int>, Image> pictureCache_;
    size_t pictureBytes_ = 0;
};

} // namespace

std::unique_ptr<WebPagePainter> makeWebPagePainter(std::shared_ptr<TextRasterizer> text) {
    return std::make_unique<Painter>(std::move(text));
}

} // namespace plat
