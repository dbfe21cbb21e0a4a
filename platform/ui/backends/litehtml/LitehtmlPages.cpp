#include "platform/ui/backends/litehtml/LitehtmlPages.h"

#include "platform/graphics/ImageDrawing.h"
#include "platform/graphics/PixelMath.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/backends/litehtml/DefaultStyleSheet.h"
#include "platform/ui/backends/litehtml/ElementWalk.h"
#include "platform/ui/backends/litehtml/HtmlNesting.h"
#include "platform/ui/backends/litehtml/HtmlNestingScan.h"
#include "platform/ui/backends/litehtml/PageRoot.h"
#include "platform/ui/backends/litehtml/StyleVariables.h"
#include "platform/ui/backends/litehtml/TableGrids.h"
#include "platform/ui/render/CachedTextLines.h"

// litehtml.h declares what el_text.h needs.
// clang-format off
#include <litehtml/litehtml.h>
#include <litehtml/el_text.h>
#include <litehtml/el_space.h>
#include <litehtml/box.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace plat::litehtml_pages {

namespace {

// Font sizes are kept to this range, so a page cannot ask for giant glyphs.
constexpr int kSmallestFont = 1;
constexpr int kLargestFont = 256;
// Bytes of drawn text kept per page, and of widths measured (past them the cache starts
// again): a window of text many times over.
constexpr size_t kCachedTextBytes = size_t(32) << 20;
constexpr size_t kCachedWidthBytes = size_t(4) << 20;
// Bytes of scaled pictures kept per page; a picture scaled larger than kScaledPictureBytes
// is drawn from the original through the clip each frame instead.
constexpr size_t kCachedPictureBytes = size_t(32) << 20;
constexpr size_t kScaledPictureBytes = size_t(4) << 20;
// Pixel coordinates are kept to this range, so that no sum of two overflows.
constexpr long kFarthestPixel = 1L << 28;
// Tiles of one repeated background drawn at most; smaller pictures are joined into tiles
// of at least kLeastTileSide pixels a side, so that a view needs far fewer.
constexpr int kMostTiles = 4096;
constexpr int kLeastTileSide = 64;
// DejaVu Sans: the share of a line's height above the baseline.
constexpr double kAscentShare = 0.797;
// The size of a missing picture's description.
constexpr int kAltTextSize = 14;
// What a page may ask of litehtml, whose passes over the element tree recurse and cost the
// node count times the depth, and whose table layout doubles with each nested table. The
// quick scan of the tags lets through up to twice the depth the parser's exact tree is
// then held to (its estimate can fall short of odd markup's real tree by about that much).
constexpr NestingLimits kPageLimits{512, 8, 128, 2'500'000};
constexpr ScanLimits kScanLimits{.depth = 2 * kPageLimits.depth,
                                 .tables = 2 * kPageLimits.tables,
                                 .work = kPageLimits.work * 3 / 2,
                                 .elements = 2 * kPageLimits.elements};
// What the grids of a page's tables may cost litehtml (TableGrids.h).
constexpr GridLimits kGridLimits{kPageLimits.tables};

const char* const kTooDeep = "The page is nested too deeply to be shown.";
const char* const kTooManyTables = "The page has too many tables inside one another to be shown.";
const char* const kTooCostly = "The page has too many elements to be shown.";
const char* const kTooManyCells = "The page's tables have too many cells to be shown.";
const char* const kTooCostlyStyles = "The page's style sheets take too much work to match to be shown.";
const char* const kTooManyAttributes = "The page has too many attributes to be shown.";
const char* const kTooManyElementAttributes = "An element of the page has too many attributes to be shown.";

// Refuses, before anything recursive sees it, a page litehtml could not lay out safely.
void refuseIfTooDeep(const std::string& markup) {
    auto refuse = [](auto exceeded) {
        using Exceeded = decltype(exceeded);
        if (exceeded == Exceeded::Depth) throw WebPageRefused(kTooDeep);
        if (exceeded == Exceeded::Tables) throw WebPageRefused(kTooManyTables);
        if (exceeded == Exceeded::Attributes) throw WebPageRefused(kTooManyAttributes);
        throw WebPageRefused(kTooCostly);
    };
    const NestingScan scan = scanNesting(markup, kScanLimits);
    if (scan.exceeded == NestingScan::Exceeded::ElementAttributes)
        throw WebPageRefused(kTooManyElementAttributes);
    if (scan.exceeded != NestingScan::Exceeded::None) refuse(scan.exceeded);
    const Nesting exact = measureNesting(markup, kPageLimits);
    if (exact.exceeded != Nesting::Exceeded::None) refuse(exact.exceeded);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string attribute(const litehtml::element::ptr& element, const char* name) {
    const char* value = element->get_attr(name);
    return value ? value : "";
}

litehtml::size sizeOf(int width, int height) {
    litehtml::size size;
    size.width = width;
    size.height = height;
    return size;
}

// `points` at `scale` pixels a point, rounded, in the range pixels are kept to.
int toPixels(double points, double scale) {
    return int(std::clamp(std::lround(points * scale), -kFarthestPixel, kFarthestPixel));
}

uint32_t pixelOf(const litehtml::web_color& c, double opacity) {
    return premultipliedPixel(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0 * opacity);
}

// The line boxes litehtml keeps inside a block (a protected member, reached the way a
// derived class may).
struct LineBoxes : litehtml::html_tag {
    static const litehtml::box::vector& of(litehtml::html_tag& block) { return block.*(&LineBoxes::m_boxes); }
};

std::string textOf(const litehtml::element::ptr& element) {
    litehtml::tstring text;
    element->get_text(text);
    return text;
}

// Characters that may not begin a line: a word of them stays with the word before it.
bool startsWithClosingPunctuation(const std::string& text) {
    static const char* const kClosing[] = {",",
                                           ".",
                                           ";",
                                           ":",
                                           "!",
                                           "?",
                                           ")",
                                           "]",
                                           "}",
                                           "%",
                                           "\xC2\xBB",     // »
                                           "\xE2\x80\x9D", // ”
                                           "\xE2\x80\x99", // ’
                                           "\xE3\x80\x81", // 、
                                           "\xE3\x80\x82", // 。
                                           "\xEF\xBC\x8C", // ，
                                           "\xD8\x8C",     // Arabic comma
                                           "\xD8\x9B",     // Arabic semicolon
                                           "\xD8\x9F"};    // Arabic question mark
    for (const char* mark : kClosing)
        if (text.rfind(mark, 0) == 0) return true;
    return false;
}

// The direction a word asks for by its first letter with one: 1 right to left, -1 left to
// right, 0 none (digits, punctuation, symbols, pictures).
int directionOf(const std::string& word) {
    for (size_t i = 0; i < word.size();) {
        const auto lead = static_cast<unsigned char>(word[i]);
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; k < length && i + size_t(k) < word.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(word[i + size_t(k)]) & 0x3F);
        i += size_t(length);
        if (c < 0x80) {
            if (std::isalpha(int(c))) return -1;
            continue;
        }
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
            (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF))
            return 1;
        const bool neutral = c < 0xC0 || (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) ||
                             (c >= 0xFE00 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF20) ||
                             (c >= 0x1F000 && c <= 0x1FAFF);
        if (!neutral) return -1;
    }
    return 0;
}

// The direction a block's own or inherited dir attribute gives its lines: true right to left.
bool rightToLeft(const litehtml::element::ptr& block) {
    for (litehtml::element::ptr at = block; at; at = at->parent()) {
        const char* dir = at->get_attr("dir");
        if (!dir) continue;
        const std::string value = lower(dir);
        if (value == "rtl") return true;
        if (value == "ltr") return false;
    }
    return false;
}

// Puts the items of each line in the order the bidirectional algorithm gives words: runs of
// right-to-left words turn around, and a right-to-left block's lines read from the right.
// Each word is shaped and ordered inside itself when drawn.
void orderLines(const litehtml::element::ptr& root) {
    litehtml::elements_vector items;
    forEachElement(root, [&](const litehtml::element::ptr& element) {
        auto* block = dynamic_cast<litehtml::html_tag*>(element.get());
        if (!block) return;
        int baseLevel = -1; // found when a line needs it
        for (const auto& box : LineBoxes::of(*block)) {
            if (box->get_type() != litehtml::box_line) continue;
            items.clear();
            box->get_elements(items);
            if (items.size() < 2) continue;
            std::vector<int> direction(items.size(), 0);
            bool anyRightToLeft = false;
            for (size_t i = 0; i < items.size(); ++i) {
                if (!dynamic_cast<litehtml::el_text*>(items[i].get()) || items[i]->is_white_space()) continue;
                direction[i] = directionOf(textOf(items[i]));
                anyRightToLeft = anyRightToLeft || direction[i] > 0;
            }
            if (baseLevel < 0 && (anyRightToLeft || element->get_attr("dir") || rightToLeft(element)))
                baseLevel = rightToLeft(element) ? 1 : 0;
            if (!anyRightToLeft && baseLevel <= 0) continue;
            // Words without a direction take that of the words around them when both agree.
            std::vector<int> levels(items.size());
            for (size_t i = 0; i < items.size(); ++i) {
                int d = direction[i];
                if (d == 0) {
                    int before = 0, after = 0;
                    for (size_t k = i; k-- > 0 && !before;)
                        before = direction[k];
                    for (size_t k = i + 1; k < items.size() && !after; ++k)
                        after = direction[k];
                    d = before != 0 && before == after ? before : (baseLevel == 1 ? 1 : -1);
                }
                levels[i] = baseLevel == 1 ? (d > 0 ? 1 : 2) : (d > 0 ? 1 : 0);
            }
            std::vector<size_t> order(items.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            const int highest = *std::max_element(levels.begin(), levels.end());
            for (int level = highest; level >= 1; --level) {
                for (size_t start = 0; start < order.size();) {
                    if (levels[order[start]] < level) {
                        ++start;
                        continue;
                    }
                    size_t end = start;
                    while (end < order.size() && levels[order[end]] >= level)
                        ++end;
                    std::reverse(order.begin() + long(start), order.begin() + long(end));
                    start = end;
                }
            }
            int x = items.front()->left();
            for (const auto& item : items)
                x = std::min(x, item->left());
            for (size_t i : order) {
                litehtml::element& item = *items[i];
                item.get_position().x += x - item.left();
                x += item.width();
            }
        }
    });
}

struct FontSpec {
    int size;
    bool bold;
    unsigned decoration;
    int ascent;
    int height;
};

// What draw() hands litehtml as its device context.
struct Canvas {
    Image* target;
    int x, y; // the page origin's pixel
    double scale;
    double opacity;
};

// A check box or radio button the page marks checked: drawn with its mark.
class CheckedInput final : public litehtml::html_tag {
  public:
    using Painter = std::function<void(litehtml::uint_ptr, const litehtml::position&, bool radio)>;
    CheckedInput(const std::shared_ptr<litehtml::document>& doc, bool radio, Painter paint)
        : html_tag(doc), radio_(radio), paint_(std::move(paint)) {}

    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
        html_tag::draw(hdc, x, y, clip);
        litehtml::position box = m_pos;
        box.x += x;
        box.y += y;
        paint_(hdc, box, radio_);
    }

  private:
    bool radio_;
    Painter paint_;
};

class Page final : public WebPage, public litehtml::document_container {
  public:
    Page(const std::string& html, const std::string& url, litehtml::context& context,
         std::shared_ptr<TextRasterizer> text)
        : text_(std::move(text)), url_(url), base_(url), lines_(*text_, kCachedTextBytes) {
        document_ = litehtml::document::createFromUTF8(html.c_str(), this, &context);
        if (const PageMeasures* measures = document_ ? pageMeasuresOf(document_->root().get()) : nullptr) {
            if (measures->selectors.exceeded) throw WebPageRefused(kTooCostlyStyles);
            if (measures->styledTables.tooDeep) throw WebPageRefused(kTooManyTables);
            if (measures->styledTables.tooCostly) throw WebPageRefused(kTooCostly);
            const GridMeasure::Exceeded exceeded = measures->grids.exceeded;
            if (exceeded == GridMeasure::Exceeded::Nesting) throw WebPageRefused(kTooManyTables);
            if (exceeded != GridMeasure::Exceeded::None) throw WebPageRefused(kTooManyCells);
        }
        collectForms();
        prepareDocument();
    }

    // ---- WebPage ----

    void layout(double width, double viewportHeight) override {
        viewport_ = sizeOf(std::max(1, int(width)), std::max(1, int(viewportHeight)));
        laidOut_ = true;
        layOut();
    }

    // Lays the page out at the viewport it has, its words measured at the glyph sizes the
    // text scale draws them with.
    void layOut() {
        if (!document_) return;
        document_->media_changed();
        document_->render(viewport_.width);
        if (document_->root()) orderLines(document_->root());
        content_ = Size{double(std::max(document_->width(), viewport_.width)), double(document_->height())};
        for (size_t f = 0; f < forms_.size(); ++f) {
            for (size_t i = 0; i < forms_[f].fields.size(); ++i) {
                const litehtml::position p = fieldElements_[f][i]->get_placement();
                forms_[f].fields[i].frame = Rect(p.x, p.y, p.width, p.height);
            }
        }
    }

    Size contentSize() const override { return content_; }
    std::string title() const override { return title_; }

    void draw(Image& target, int x, int y, double scale, double scrollY, const PixelRect& clip,
              double opacity) override {
        if (!document_ || clip.isEmpty() || !(scale > 0.0)) return;
        if (scale != textScale_) {
            // Glyphs do not scale exactly (their widths round to whole pixels at each size):
            // words measured at one size and drawn at another would run together or drift apart.
            textScale_ = scale;
            measureWords();
            if (laidOut_) layOut();
        }
        Canvas canvas{&target, x, y, scale, opacity};
        clips_.assign(1, clip);
        const int scroll = int(std::lround(scrollY));
        // The clip in page points relative to the view, for litehtml's own culling.
        const litehtml::position visible(
            int(std::floor((clip.x - x) / scale)), int(std::floor((clip.y - y) / scale)),
            int(std::ceil(clip.width / scale)) + 1, int(std::ceil(clip.height / scale)) + 1);
        canvas_ = &canvas;
        document_->draw(reinterpret_cast<litehtml::uint_ptr>(&canvas), 0, -scroll, &visible);
        canvas_ = nullptr;
    }

    WebHit hitTest(Point point) override {
        WebHit hit;
        if (!document_ || !document_->root()) return hit;
        const int x = int(std::floor(point.x)), y = int(std::floor(point.y));
        for (litehtml::element::ptr element = document_->root()->get_element_by_point(x, y, x, y); element;
             element = element->parent()) {
            const std::string tag = lower(element->get_tagName() ? element->get_tagName() : "");
            if (auto field = fieldIndex_.find(element.get()); field != fieldIndex_.end()) {
                const auto [f, i] = field->second;
                const std::string& type = forms_[f].fields[i].type;
                if (type == "submit") {
                    hit.kind = WebHit::Kind::Submit;
                } else if (type != "hidden" && type != "button" && type != "reset") {
                    hit.kind = WebHit::Kind::Field;
                } else {
                    return hit;
                }
                hit.form = f;
                hit.field = i;
                return hit;
            }
            if (tag == "a" && element->get_attr("href")) {
                if (auto url = resolveURL(base_, attribute(element, "href"))) {
                    hit.kind = WebHit::Kind::Link;
                    hit.url = *url;
                }
                return hit;
            }
        }
        return hit;
    }

    const std::vector<WebForm>& forms() const override { return forms_; }

    std::vector<std::string> imageURLs() const override { return imageOrder_; }

    void setImage(const std::string& url, ImageRef image) override {
        if (!image) return;
        images_[url] = std::move(image);
        pictureCache_.clear();
        pictureBytes_ = 0;
    }

    // ---- litehtml::document_container ----

    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        FontSpec font{std::clamp(size, kSmallestFont, kLargestFont), weight >= 600, decoration, 0, 0};
        const auto metrics = text_->metrics(font.size, font.bold);
        font.height = metrics.height;
        font.ascent = int(std::lround(metrics.height * kAscentShare));
        if (fm) {
            fm->height = metrics.height;
            fm->ascent = font.ascent;
            fm->descent = metrics.height - font.ascent;
            fm->x_height = int(std::lround(font.size * 0.55));
            fm->draw_spaces = decoration != litehtml::font_decoration_none;
        }
        fonts_.push_back(font);
        return fonts_.size(); // 1-based: 0 is no font
    }

    void delete_font(litehtml::uint_ptr) override {}

    // In points, as drawn at the text scale.
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override {
        const FontSpec* font = fontFor(handle);
        if (!font || !text || !*text) return 0;
        const int pixelSize = pixelSizeOf(*font, textScale_);
        std::string key = text;
        key += '\0';
        key += std::to_string(pixelSize);
        key += font->bold ? 'b' : 'r';
        key += std::to_string(textScale_);
        auto known = widths_.find(key);
        if (known != widths_.end()) return known->second;
        if (widthBytes_ + key.size() > kCachedWidthBytes) {
            widths_.clear();
            widthBytes_ = 0;
        }
        const int width = int(std::lround(text_->measure(text, pixelSize, font->bold) / textScale_));
        widthBytes_ += key.size();
        widths_.emplace(std::move(key), width);
        return width;
    }

    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr handle,
                   litehtml::web_color color, const litehtml::position& pos) override {
        const FontSpec* font = fontFor(handle);
        if (!font || !text || !*text) return;
        Canvas& canvas = *reinterpret_cast<Canvas*>(hdc);
        const int x = canvas.x + toPixels(pos.x, canvas.scale);
        const int y = canvas.y + toPixels(pos.y, canvas.scale);
        drawLine(canvas, text, pixelSizeOf(*font, canvas.scale), font->bold, pixelOf(color, 1.0), x, y,
                 clip());
        const int thickness = std::max(1, toPixels(1, canvas.scale));
        const int width = toPixels(pos.width, canvas.scale);
        if (font->decoration & litehtml::font_decoration_underline)
            fillRect(*canvas.target, {x, y + toPixels(font->ascent + 1, canvas.scale), width, thickness},
                     pixelOf(color, canvas.opacity), clip());
        if (font->decoration & litehtml::font_decoration_linethrough)
            fillRect(*canvas.target, {x, y + toPixels(font->ascent * 0.65, canvas.scale), width, thickness},
                     pixelOf(color, canvas.opacity), clip());
    }

    int pt_to_px(int pt) const override { return pt * 4 / 3; }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }

    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
        if (marker.marker_type == litehtml::list_style_type_none) return;
        Canvas& canvas = *reinterpret_cast<Canvas*>(hdc);
        const litehtml::position& p = marker.pos;
        const int side = std::max(1, std::min(p.width, p.height) / 2);
        fillRect(*canvas.target,
                 pixels(canvas, litehtml::position(p.x + (p.width - side) / 2, p.y + (p.height - side) / 2,
                                                   side, side)),
                 pixelOf(marker.color, canvas.opacity), clip());
    }

    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override {
        if (!src || !*src) return;
        if (auto url = resolveURL(baseurl && *baseurl ? baseurl : base_, src)) {
            if (imageSeen_.insert(*url).second) imageOrder_.push_back(*url);
        }
    }

    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                        litehtml::size& sz) override {
        sz = sizeOf(0, 0);
        if (const Image* image = imageFor(src, baseurl)) {
            sz = sizeOf(image->width(), image->height());
        } else if (const std::string* alt = altFor(src, baseurl)) {
            // A picture that is not there shows its description instead.
            const auto metrics = text_->metrics(kAltTextSize, false);
            sz = sizeOf(text_->measure(*alt, kAltTextSize, false) + 4, metrics.height + 2);
        }
    }

    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        Canvas& canvas = *reinterpret_cast<Canvas*>(hdc);
        const PixelRect box = pixels(canvas, bg.clip_box);
        if (bg.color.alpha > 0) fillRect(*canvas.target, box, pixelOf(bg.color, canvas.opacity), clip(box));
        if (bg.image.empty()) return;
        const Image* image = imageFor(bg.image.c_str(), bg.baseurl.c_str());
        if (const std::string* alt = image ? nullptr : altFor(bg.image.c_str(), bg.baseurl.c_str())) {
            const int pixelSize = std::max(1, int(std::lround(kAltTextSize * canvas.scale)));
            drawLine(canvas, *alt, pixelSize, false, premultipliedPixel(0.33, 0.33, 0.33, 1.0),
                     box.x + int(std::lround(2 * canvas.scale)), box.y + int(std::lround(canvas.scale)),
                     clip(box));
            return;
        }
        if (!image || bg.image_size.width <= 0 || bg.image_size.height <= 0) return;
        const PixelRect visible = clip(box)->intersection(canvas.target->bounds());
        if (visible.isEmpty()) return;
        int w = std::max(1, toPixels(bg.image_size.width, canvas.scale));
        int h = std::max(1, toPixels(bg.image_size.height, canvas.scale));
        const bool repeatX = bg.repeat == litehtml::background_repeat_repeat ||
                             bg.repeat == litehtml::background_repeat_repeat_x;
        const bool repeatY = bg.repeat == litehtml::background_repeat_repeat ||
                             bg.repeat == litehtml::background_repeat_repeat_y;
        // A picture scaled past the bytes kept is sampled afresh each frame, only where seen.
        const Image* picture = nullptr;
        if (size_t(w) * size_t(h) * sizeof(uint32_t) <= kScaledPictureBytes) {
            const int across = repeatX ? (kLeastTileSide + w - 1) / w : 1;
            const int down = repeatY ? (kLeastTileSide + h - 1) / h : 1;
            picture = &scaledPicture(*image, w, h, across, down);
            w *= across;
            h *= down;
        }
        const int startX = canvas.x + toPixels(bg.position_x, canvas.scale);
        const int startY = canvas.y + toPixels(bg.position_y, canvas.scale);
        // Tiles start with the last one at or before the edge of what is seen, however far
        // the picture's origin lies from it (a page scrolled far down).
        const auto firstTile = [](int start, int edge, int side) {
            const long offset = long(edge) - start;
            const long tiles = offset / side - (offset % side < 0 ? 1 : 0);
            return int(start + tiles * side);
        };
        const int firstX = repeatX ? firstTile(startX, visible.x, w) : startX;
        const int firstY = repeatY ? firstTile(startY, visible.y, h) : startY;
        const int lastX = repeatX ? visible.x + visible.width : startX + 1;
        const int lastY = repeatY ? visible.y + visible.height : startY + 1;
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

    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& pos,
                      bool) override {
        Canvas& canvas = *reinterpret_cast<Canvas*>(hdc);
        const PixelRect box = pixels(canvas, pos);
        auto side = [&](const litehtml::border& border, PixelRect rect) {
            if (border.width <= 0 || border.style <= litehtml::border_style_hidden || border.color.alpha == 0)
                return;
            fillRect(*canvas.target, rect, pixelOf(border.color, canvas.opacity), clip());
        };
        auto thick = [&](int width) { return std::max(1, toPixels(width, canvas.scale)); };
        side(borders.top, {box.x, box.y, box.width, thick(borders.top.width)});
        side(borders.bottom, {box.x, box.y + box.height - thick(borders.bottom.width), box.width,
                              thick(borders.bottom.width)});
        side(borders.left, {box.x, box.y, thick(borders.left.width), box.height});
        side(borders.right,
             {box.x + box.width - thick(borders.right.width), box.y, thick(borders.right.width), box.height});
    }

    void set_caption(const litehtml::tchar_t* caption) override { title_ = caption ? caption : ""; }
    void set_base_url(const litehtml::tchar_t* base) override {
        if (!base || !*base) return;
        if (auto url = resolveURL(url_, base)) base_ = *url;
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}

    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        if (tt == litehtml::text_transform_uppercase) {
            for (char& c : text)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        } else if (tt == litehtml::text_transform_lowercase) {
            for (char& c : text)
                c = char(std::tolower(static_cast<unsigned char>(c)));
        } else if (tt == litehtml::text_transform_capitalize && !text.empty()) {
            text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
        }
    }

    // Style sheets from other addresses are not fetched.
    void import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) override {
        text.clear();
    }

    // Called while drawing only (boxes that hide their overflow).
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
        const PixelRect current = clips_.empty() ? PixelRect{} : clips_.back();
        clips_.push_back(canvas_ ? current.intersection(pixels(*canvas_, pos)) : current);
    }

    void del_clip() override {
        if (clips_.size() > 1) clips_.pop_back();
    }

    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, viewport_.width, viewport_.height);
    }

    std::shared_ptr<litehtml::element>
    create_element(const litehtml::tchar_t* tag, const litehtml::string_map& attributes,
                   const std::shared_ptr<litehtml::document>& doc) override {
        if (tag && lower(tag) == "html") return makePageRoot(doc, kGridLimits);
        if (tag && lower(tag) == "style") return makeStyleWithoutVariables(doc);
        if (!tag || lower(tag) != "input") return nullptr;
        auto typeAt = attributes.find("type");
        const std::string type = typeAt == attributes.end() ? "text" : lower(typeAt->second);
        if ((type == "checkbox" || type == "radio") && attributes.count("checked")) {
            return std::make_shared<CheckedInput>(doc, type == "radio",
                                                  [this](litehtml::uint_ptr hdc,
                                                         const litehtml::position& box,
                                                         bool radio) { drawMark(hdc, box, radio); });
        }
        if (type != "submit" && type != "button" && type != "reset") return nullptr;
        // A button input shows its value as its label: give it that text as its content.
        auto valueAt = attributes.find("value");
        const std::string label = valueAt != attributes.end() ? valueAt->second
                                  : type == "reset"           ? "Reset"
                                  : type == "submit"          ? "Submit"
                                                              : "";
        auto element = std::make_shared<litehtml::html_tag>(doc);
        if (!label.empty()) element->appendChild(std::make_shared<litehtml::el_text>(label.c_str(), doc));
        return element;
    }

    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = viewport_.width;
        media.height = media.device_height = viewport_.height;
        media.color = 8;
        media.color_index = 0;
        media.monochrome = 0;
        media.resolution = 96;
    }

    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }

  private:
    // One line of text in a colour, its top-left corner at pixel (x, y); lines are kept
    // drawn between frames.
    void drawLine(const Canvas& canvas, const std::string& text, int pixelSize, bool bold, uint32_t colour,
                  int x, int y, const std::optional<PixelRect>& within) {
        lines_.draw(*canvas.target, {text, pixelSize, bold, directionOf(text) > 0, colour}, x, y,
                    canvas.opacity, within.value_or(canvas.target->bounds()));
    }

    // The pixel size a font's glyphs are drawn with at `scale` pixels a point.
    static int pixelSizeOf(const FontSpec& font, double scale) {
        return std::max(1, int(std::lround(font.size * scale)));
    }

    // The mark of a checked box (a tick) or radio button (a dot), centred in its box.
    void drawMark(litehtml::uint_ptr hdc, const litehtml::position& box, bool radio) {
        if (!canvas_) return;
        const Canvas& canvas = *reinterpret_cast<Canvas*>(hdc);
        const PixelRect area = pixels(canvas, box);
        const std::string mark = radio ? "\xE2\x97\x8F" : "\xE2\x9C\x93"; // ● or ✓
        const int pixelSize = std::max(1, area.height);
        const int width = text_->measure(mark, pixelSize, true);
        const int height = text_->metrics(pixelSize, true).height;
        drawLine(canvas, mark, pixelSize, true, premultipliedPixel(0.13, 0.13, 0.13, 1.0),
                 area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, clip(area));
    }

    const std::string* altFor(const char* src, const char* baseurl) const {
        if (!src || !*src) return nullptr;
        auto url = resolveURL(baseurl && *baseurl ? baseurl : base_, src);
        if (!url) return nullptr;
        auto found = alts_.find(*url);
        return found == alts_.end() ? nullptr : &found->second;
    }

    // What the page's elements need before the first layout: list boxes show their chosen
    // option closed, a word of closing punctuation joins the word before it (a line may not
    // start with the comma after a link), pictures' descriptions are noted.
    void prepareDocument() {
        if (!document_ || !document_->root()) return;
        std::vector<litehtml::element::ptr> todo{document_->root()};
        litehtml::element::ptr lastWord; // the word text continues from, if nothing parts them
        while (!todo.empty()) {
            litehtml::element::ptr element = std::move(todo.back());
            todo.pop_back();
            if (!element) { // the end of a block
                lastWord.reset();
                continue;
            }
            const std::string tag = lower(element->get_tagName() ? element->get_tagName() : "");
            if (tag == "select") {
                closeListBox(element);
                lastWord.reset();
                continue;
            }
            if (tag == "img") {
                const std::string alt = attribute(element, "alt");
                if (auto url = resolveURL(base_, attribute(element, "src")); url && !alt.empty())
                    alts_.emplace(*url, alt);
            }
            if (dynamic_cast<litehtml::el_text*>(element.get())) {
                if (element->is_white_space()) {
                    lastWord.reset();
                } else if (lastWord && startsWithClosingPunctuation(textOf(element))) {
                    lastWord = joinWords(lastWord, element);
                } else {
                    lastWord = element;
                }
                continue;
            }
            const litehtml::style_display display = element->get_display();
            const bool inFlow =
                display == litehtml::display_inline || display == litehtml::display_inline_text;
            if (!inFlow || element->is_break() || element->is_replaced()) lastWord.reset();
            if (!inFlow) todo.push_back(nullptr);
            for (size_t i = element->get_children_count(); i-- > 0;)
                if (auto child = element->get_child(int(i))) todo.push_back(std::move(child));
        }
    }

    // Each word measured again at the text scale (litehtml measures a word when it reads its
    // style).
    void measureWords() {
        if (!document_) return;
        forEachElement(document_->root(), [](const litehtml::element::ptr& element) {
            if (dynamic_cast<litehtml::el_text*>(element.get())) element->parse_styles(true);
        });
    }

    // The chosen option (the first marked selected, else the first) as the list box's label.
    void closeListBox(const litehtml::element::ptr& select) {
        litehtml::element::ptr chosen;
        std::vector<litehtml::element::ptr> todo{select};
        while (!todo.empty()) {
            litehtml::element::ptr element = std::move(todo.back());
            todo.pop_back();
            if (lower(element->get_tagName() ? element->get_tagName() : "") == "option") {
                if (!chosen || element->get_attr("selected")) chosen = element;
                if (element->get_attr("selected")) break;
                continue;
            }
            for (size_t i = element->get_children_count(); i-- > 0;)
                if (auto child = element->get_child(int(i))) todo.push_back(std::move(child));
        }
        std::string label = chosen ? textOf(chosen) : "";
        label.erase(0, label.find_first_not_of(" \t\r\n"));
        label.erase(label.find_last_not_of(" \t\r\n") + 1);
        auto text = std::make_shared<litehtml::el_text>((label + " \xE2\x96\xBE").c_str(), document_); // ▾
        select->appendChild(text);
        text->parse_styles(false);
    }

    // `word` and `punctuation` as one word in `word`'s place (with `word`'s style).
    litehtml::element::ptr joinWords(const litehtml::element::ptr& word,
                                     const litehtml::element::ptr& punctuation) {
        litehtml::element::ptr parent = word->parent();
        litehtml::element::ptr punctuationParent = punctuation->parent();
        if (!parent || !punctuationParent) return word;
        auto joined =
            std::make_shared<litehtml::el_text>((textOf(word) + textOf(punctuation)).c_str(), document_);
        std::vector<litehtml::element::ptr> children;
        for (size_t i = 0; i < parent->get_children_count(); ++i)
            children.push_back(parent->get_child(int(i)));
        for (const auto& child : children)
            parent->removeChild(child);
        for (const auto& child : children)
            parent->appendChild(child == word ? joined : child);
        punctuationParent->removeChild(punctuation);
        joined->parse_styles(false);
        return joined;
    }

    const FontSpec* fontFor(litehtml::uint_ptr handle) const {
        return handle >= 1 && handle <= fonts_.size() ? &fonts_[handle - 1] : nullptr;
    }

    PixelRect pixels(const Canvas& canvas, const litehtml::position& p) const {
        const int x0 = toPixels(p.x, canvas.scale), y0 = toPixels(p.y, canvas.scale);
        const int x1 = toPixels(double(p.x) + p.width, canvas.scale),
                  y1 = toPixels(double(p.y) + p.height, canvas.scale);
        return {canvas.x + x0, canvas.y + y0, x1 - x0, y1 - y0};
    }

    // The clip now in force: the view's, met with the boxes litehtml clips to.
    std::optional<PixelRect> clip(std::optional<PixelRect> more = std::nullopt) const {
        PixelRect current = clips_.empty() ? PixelRect{} : clips_.back();
        if (more) current = current.intersection(*more);
        return current;
    }

    const Image* imageFor(const char* src, const char* baseurl) const {
        if (!src || !*src) return nullptr;
        auto url = resolveURL(baseurl && *baseurl ? baseurl : base_, src);
        if (!url) return nullptr;
        auto found = images_.find(*url);
        return found == images_.end() ? nullptr : found->second.get();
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
            if (pictureBytes_ + scaled.byteCount() > kCachedPictureBytes) {
                pictureCache_.clear();
                pictureBytes_ = 0;
            }
            pictureBytes_ += scaled.byteCount();
            found = pictureCache_.emplace(key, std::move(scaled)).first;
        }
        return found->second;
    }

    // Forms and their controls in document order (a control outside any form belongs to
    // none), walked with a list rather than by recursion.
    void collectForms() {
        if (!document_ || !document_->root()) return;
        std::vector<std::pair<litehtml::element::ptr, int>> todo;
        todo.emplace_back(document_->root(), -1);
        while (!todo.empty()) {
            auto [element, form] = std::move(todo.back());
            todo.pop_back();
            form = collect(element, form);
            for (size_t i = element->get_children_count(); i-- > 0;)
                if (auto child = element->get_child(int(i))) todo.emplace_back(std::move(child), form);
        }
    }

    // Notes `element` if it is a form or a control of `form`; returns the form its children
    // belong to.
    int collect(const litehtml::element::ptr& element, int form) {
        const std::string tag = lower(element->get_tagName() ? element->get_tagName() : "");
        if (tag == "form" && form < 0) {
            WebForm entry;
            entry.action = resolveURL(base_, attribute(element, "action")).value_or(url_);
            entry.method = lower(attribute(element, "method")) == "post" ? "POST" : "GET";
            entry.enctype = lower(attribute(element, "enctype")) == "multipart/form-data"
                                ? "multipart/form-data"
                                : "application/x-www-form-urlencoded";
            forms_.push_back(std::move(entry));
            fieldElements_.emplace_back();
            return int(forms_.size()) - 1;
        }
        if (form >= 0 && (tag == "input" || tag == "button")) {
            WebFormField field;
            field.type = lower(attribute(element, "type"));
            if (tag == "button") {
                if (field.type.empty()) field.type = "submit";
                if (field.type != "submit") field.type = "button";
            } else if (field.type.empty()) {
                field.type = "text";
            }
            field.name = attribute(element, "name");
            field.value = attribute(element, "value");
            fieldIndex_[element.get()] = {form, int(forms_[size_t(form)].fields.size())};
            forms_[size_t(form)].fields.push_back(std::move(field));
            fieldElements_[size_t(form)].push_back(element);
        }
        return form;
    }

    std::shared_ptr<TextRasterizer> text_;
    std::string url_, base_, title_;
    litehtml::document::ptr document_;
    litehtml::size viewport_ = sizeOf(1, 1);
    Size content_;

    std::vector<FontSpec> fonts_;
    double textScale_ = 1.0; // pixels a point the words are measured for
    bool laidOut_ = false;
    std::unordered_map<std::string, int> widths_;
    size_t widthBytes_ = 0;
    CachedTextLines lines_;
    std::map<std::tuple<const Image*, int, int, int, int>, Image> pictureCache_;
    size_t pictureBytes_ = 0;

    std::vector<std::string> imageOrder_;
    std::map<std::string, std::string> alts_; // pictures' descriptions by address
    std::set<std::string> imageSeen_;
    std::map<std::string, ImageRef> images_;

    std::vector<WebForm> forms_;
    std::vector<std::vector<litehtml::element::ptr>> fieldElements_;
    std::map<const litehtml::element*, std::pair<int, int>> fieldIndex_;

    std::vector<PixelRect> clips_;
    const Canvas* canvas_ = nullptr; // while drawing
};

class Engine final : public WebPageEngine {
  public:
    explicit Engine(std::shared_ptr<TextRasterizer> text) : text_(std::move(text)) {
        context_.load_master_stylesheet(kDefaultStyleSheet);
    }

    std::unique_ptr<WebPage> createPage(const std::string& html, const std::string& url) override {
        const std::string markup = defuseMarkup(html);
        refuseIfTooDeep(markup);
        return std::make_unique<Page>(markup, url, context_, text_);
    }

  private:
    std::shared_ptr<TextRasterizer> text_;
    litehtml::context context_;
};

} // namespace

std::unique_ptr<WebPageEngine> makeWebPageEngine(std::shared_ptr<TextRasterizer> text) {
    return std::make_unique<Engine>(std::move(text));
}

} // namespace plat::litehtml_pages
