/*
 * Lays out a page's markup with litehtml and records what it draws as a list of page items in
 * points, along with the page's forms, links, tap regions, title and pictures. layOutPage first
 * rewrites the markup with defuseMarkup and refuses pages that nest too deeply or hold too much,
 * then a fresh PageRecorder serves as litehtml's container. PageRecorder::layOut runs a fixed
 * order: parse the markup, check the root's measures, collect forms, prepare the elements, render,
 * reorder lines by direction, place the form fields, draw everything, and collect the tap regions.
 * Drawing callbacks append to one WebPageLayout, and each item is stamped with the clip in force
 * at that moment. Font handles are positions in fonts_ plus one.
 */
#include "platform/ui/backends/litehtml/LitehtmlPages.h"
#include "platform/ui/backends/litehtml/PageLimits.h"

#include "platform/net/URLRequest.h"
#include "platform/ui/backends/litehtml/DefaultStyleSheet.h"
#include "platform/ui/backends/litehtml/ElementWalk.h"
#include "platform/ui/backends/litehtml/HtmlNesting.h"
#include "platform/ui/backends/litehtml/HtmlNestingScan.h"
#include "platform/ui/backends/litehtml/PageRoot.h"
#include "platform/ui/backends/litehtml/StyleVariables.h"
#include "platform/ui/backends/litehtml/TableGrids.h"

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
#include <unordered_set>

namespace plat::litehtml_pages {

namespace {

// Font sizes are kept to this range, so a page cannot ask for giant glyphs.
constexpr int kSmallestFont = 1;
// create_font clamps every requested size into this range: a request for 300 gets 256, and one for
// 0 gets 1.
constexpr int kLargestFont = 256;
// Bytes of words measured kept (past them the cache starts again).
constexpr size_t kCachedWidthBytes = size_t(4) << 20;
// What litehtml is asked to draw when the page is recorded: everything within the reach
// of the display list's coordinates.
constexpr int kRecordedReach = 1 << 28;
// DejaVu Sans: the share of a line's height above the baseline.
constexpr double kAscentShare = 0.797;
// The size of a missing picture's description.
constexpr int kAltTextSize = 14;

// Refuses, before anything recursive sees it, a page litehtml could not lay out safely.
void refuseIfTooDeep(const std::string& markup) {
    // The parameter is auto so that one body serves both the scan's and the exact measure's
    // Exceeded enums, which share these names. Any other value becomes TooManyElements.
    auto refuse = [](auto exceeded) {
        using Exceeded = decltype(exceeded);
        if (exceeded == Exceeded::Depth) throw WebPageRefused(WebPageRefusal::TooDeep);
        if (exceeded == Exceeded::Tables) throw WebPageRefused(WebPageRefusal::TooManyTables);
        if (exceeded == Exceeded::Attributes) throw WebPageRefused(WebPageRefusal::TooManyAttributes);
        throw WebPageRefused(WebPageRefusal::TooManyElements);
    };
    // The scan runs first. Its ElementAttributes outcome has its own refusal, which the shared
    // lambda does not handle. Markup that passes the scan is then measured exactly against
    // kPageLimits.
    const NestingScan scan = scanNesting(markup, kScanLimits);
    if (scan.exceeded == NestingScan::Exceeded::ElementAttributes)
        throw WebPageRefused(WebPageRefusal::TooManyElementAttributes);
    if (scan.exceeded != NestingScan::Exceeded::None) refuse(scan.exceeded);
    const Nesting exact = measureNesting(markup, kPageLimits);
    if (exact.exceeded != Nesting::Exceeded::None) refuse(exact.exceeded);
}

// Folds byte by byte with std::tolower. Each byte is cast to unsigned char so that bytes above
// 0x7F are never passed as negative values.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A missing attribute comes back as an empty string, so callers treat missing and empty alike.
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

PageBox boxOf(const litehtml::position& p) {
    return PageBox{p.x, p.y, p.width, p.height};
}

PageColour colourOf(const litehtml::web_color& c) {
    return PageColour{c.red, c.green, c.blue, c.alpha};
}

// The line boxes litehtml keeps inside a block (a protected member, reached the way a
// derived class may).
struct LineBoxes : litehtml::html_tag {
    // Naming m_boxes through LineBoxes gives a pointer to a member of html_tag, which a derived
    // class may form. Applying it to any html_tag reads that block's boxes without changing
    // litehtml.
    static const litehtml::box::vector& of(litehtml::html_tag& block) { return block.*(&LineBoxes::m_boxes); }
};

// The element's text as litehtml's get_text gathers it.
std::string textOf(const litehtml::element::ptr& element) {
    litehtml::tstring text;
    element->get_text(text);
    return text;
}

// Characters that may not begin a line: a word of them stays with the word before it.
bool startsWithClosingPunctuation(const std::string& text) {
    // Each mark is tested as a prefix, so ")," matches through ")". The multi-byte entries are
    // whole UTF-8 sequences.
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
    // rfind with position 0 only compares at the start, so this is a prefix test. Empty text
    // matches nothing and returns false.
    for (const char* mark : kClosing)
        if (text.rfind(mark, 0) == 0) return true;
    return false;
}

// The direction a word asks for by its first letter with one: 1 right to left, -1 left to
// right, 0 none (digits, punctuation, symbols, pictures).
int directionOf(const std::string& word) {
    // Decodes UTF-8 by hand, one character per step, and stops at the first character that decides
    // a direction. For "«abc" the bytes C2 AB give U+00AB, which is neutral, and then 'a' returns
    // -1.
    for (size_t i = 0; i < word.size();) {
        const auto lead = static_cast<unsigned char>(word[i]);
        // The lead byte sets the sequence length. A stray continuation byte (0x80–0xBF) counts as
        // a one-byte character, and a sequence cut short by the end of the word keeps only the
        // bits it has.
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; k < length && i + size_t(k) < word.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(word[i + size_t(k)]) & 0x3F);
        i += size_t(length);
        // Within ASCII only letters decide, and they mean left to right. Digits, spaces and
        // punctuation are skipped.
        if (c < 0x80) {
            if (std::isalpha(int(c))) return -1;
            continue;
        }
        // Right-to-left script blocks, their presentation forms, and the supplementary
        // right-to-left ranges.
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
            (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF))
            return 1;
        // Latin-1 symbols, general punctuation through miscellaneous symbols, CJK punctuation,
        // variation selectors and small forms, fullwidth punctuation, and emoji decide nothing.
        // Any other character, such as an accented Latin letter, Cyrillic or an ideograph, means
        // left to right.
        const bool neutral = c < 0xC0 || (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) ||
                             (c >= 0xFE00 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF20) ||
                             (c >= 0x1F000 && c <= 0x1FAFF);
        if (!neutral) return -1;
    }
    return 0;
}

// The direction a block's own or inherited dir attribute gives its lines: true right to left.
bool rightToLeft(const litehtml::element::ptr& block) {
    // Walks up through the ancestors, and the nearest dir of "rtl" or "ltr" (any case) decides.
    // Other values such as "auto" are passed over and the walk continues.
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
    // Reused for every line so that its storage is kept between lines.
    litehtml::elements_vector items;
    forEachElement(root, [&](const litehtml::element::ptr& element) {
        auto* block = dynamic_cast<litehtml::html_tag*>(element.get());
        if (!block) return;
        // Stays -1 until some line of this block needs it, so the ancestor walk runs at most once
        // per block.
        int baseLevel = -1; // found when a line needs it
        for (const auto& box : LineBoxes::of(*block)) {
            // Only line boxes are reordered. Block boxes among the children are skipped.
            if (box->get_type() != litehtml::box_line) continue;
            items.clear();
            box->get_elements(items);
            // A line of fewer than two items has nothing to reorder.
            if (items.size() < 2) continue;
            std::vector<int> direction(items.size(), 0);
            bool anyRightToLeft = false;
            for (size_t i = 0; i < items.size(); ++i) {
                // Only non-space text words get a direction. Spaces, pictures and other inline
                // elements stay 0 and take their neighbours' direction below.
                if (!dynamic_cast<litehtml::el_text*>(items[i].get()) || items[i]->is_white_space()) continue;
                direction[i] = directionOf(textOf(items[i]));
                anyRightToLeft = anyRightToLeft || direction[i] > 0;
            }
            // The base level is found when the line holds right-to-left words or the block has a
            // dir of its own or inherits one. A dir of "ltr" still sets it to 0.
            if (baseLevel < 0 && (anyRightToLeft || element->get_attr("dir") || rightToLeft(element)))
                baseLevel = rightToLeft(element) ? 1 : 0;
            // A line with no right-to-left word in a left-to-right block (level 0, or never found,
            // -1) keeps litehtml's order.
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
                    // A neutral between two words of the same direction takes it. For directions
                    // [1,0,1] the middle becomes 1. For [1,0,-1] it falls back to the block's
                    // direction: 1 in a right-to-left block, -1 otherwise.
                    d = before != 0 && before == after ? before : (baseLevel == 1 ? 1 : -1);
                }
                // These are levels in the bidirectional algorithm's sense. In a right-to-left
                // block, right-to-left words get 1 and left-to-right words get 2. In a
                // left-to-right block, right-to-left words get 1 and left-to-right words get 0.
                levels[i] = baseLevel == 1 ? (d > 0 ? 1 : 2) : (d > 0 ? 1 : 0);
            }
            std::vector<size_t> order(items.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            // Reverses every maximal run at or above each level, from the highest level down to 1.
            // For levels [0,1,1,0] the order becomes [0,2,1,3]. For [1,2,2,1] it becomes [0,2,1,3]
            // and then [3,1,2,0], so the left-to-right pair keeps its order inside a line that
            // reads from the right.
            const int highest = *std::max_element(levels.begin(), levels.end());
            for (int level = highest; level >= 1; --level) {
                for (size_t start = 0; start < order.size();) {
                    // Levels are read through order[] because a higher level's reversal has
                    // already moved items. Runs are therefore contiguous in the visual order, not
                    // in the original one.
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
            // Placing starts at the line's leftmost item. Each item then follows the one before
            // it, so the items are laid side by side in the new order, spaces included.
            int x = items.front()->left();
            for (const auto& item : items)
                x = std::min(x, item->left());
            for (size_t i : order) {
                litehtml::element& item = *items[i];
                // The shift is measured from left(), not from the position's x, so whatever lies
                // between them moves along with the item.
                item.get_position().x += x - item.left();
                x += item.width();
            }
        }
    });
}

// A font litehtml asked for. The size is in points after clamping, and ascent and height come from
// the rasterizer's metrics at that size.
struct FontSpec {
    int size;
    bool bold;
    unsigned decoration;
    int ascent;
    int height;
};

// A check box or radio button the page marks checked: drawn with its mark.
class CheckedInput final : public litehtml::html_tag {
  public:
    using Painter = std::function<void(const litehtml::position&, bool radio)>;
    // The painter records the check mark. radio chooses between the radio button's mark and the
    // check box's.
    CheckedInput(const std::shared_ptr<litehtml::document>& doc, bool radio, Painter paint)
        : html_tag(doc), radio_(radio), paint_(std::move(paint)) {}

    // The tag draws as usual first. Then the mark is painted over it, at m_pos (relative to the
    // parent) shifted by the parent's origin (x, y) that litehtml passes in, so the box is in page
    // points.
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
        html_tag::draw(hdc, x, y, clip);
        litehtml::position box = m_pos;
        box.x += x;
        box.y += y;
        paint_(box, radio_);
    }

  private:
    bool radio_;
    Painter paint_;
};

// Words joined with the closing punctuation after them, each in its word's place and with
// its word's style. The joins are noted as the words are walked and made afterwards, each
// parent's children rebuilt once: litehtml removes a child by searching all of its
// parent's children, which for a paragraph of many words costs the square of them.
class WordJoins {
  public:
    // `word` (a word, or a join noted before) and `punctuation` as one word; returns it.
    litehtml::element::ptr join(const litehtml::element::ptr& word, const litehtml::element::ptr& punctuation,
                                const std::shared_ptr<litehtml::document>& document) {
        // The joined word is a new text element whose text is the concatenation. It has no parent
        // until apply places it.
        auto joined =
            std::make_shared<litehtml::el_text>((textOf(word) + textOf(punctuation)).c_str(), document);
        // When `word` is itself an earlier join, the new join takes that join's slot. For "end"
        // then "," then ".", both "end," and "end,." stand for "end", and only the last
        // replacement is ever put into the tree.
        auto standsFor = slots_.find(word.get());
        const litehtml::element::ptr slot = standsFor == slots_.end() ? word : standsFor->second;
        slots_[joined.get()] = slot;
        replacements_[slot.get()] = joined;
        // The punctuation is removed from its parent when apply runs.
        gone_.insert(punctuation.get());
        // Both parents are noted because the punctuation can sit in a different parent from the
        // word, as with a comma after a link.
        if (auto parent = slot->parent()) parents_.insert(parent);
        if (auto parent = punctuation->parent()) parents_.insert(parent);
        return joined;
    }

    // Rebuilds each noted parent's children in one pass: joined punctuation is dropped, and each
    // word that was joined is replaced by its last join.
    void apply() {
        for (const litehtml::element::ptr& parent : parents_) {
            auto* tag = dynamic_cast<litehtml::html_tag*>(parent.get());
            if (!tag) continue;
            litehtml::elements_vector kept;
            kept.reserve(tag->children().size());
            for (const litehtml::element::ptr& child : tag->children()) {
                // A removed child is detached so that it no longer points to its old parent.
                if (gone_.count(child.get())) {
                    child->parent(nullptr);
                    continue;
                }
                auto replaced = replacements_.find(child.get());
                if (replaced == replacements_.end()) {
                    kept.push_back(child);
                    continue;
                }
                // The word leaves the tree and its join takes its place and its parent.
                child->parent(nullptr);
                replaced->second->parent(parent);
                kept.push_back(replaced->second);
            }
            // The new list replaces the old one whole, so no child is ever searched for.
            tag->children() = std::move(kept);
        }
        // Only joins that reached the tree are styled. Earlier joins that a later one replaced
        // have no parent and are skipped.
        for (const auto& [slot, joined] : replacements_)
            if (joined->parent()) joined->parse_styles(false);
    }

  private:
    // A join: the original word it replaces.
    std::unordered_map<const litehtml::element*, litehtml::element::ptr>
        slots_; // a join: the word it replaces
    // An original word: the last join made for it, the only one apply inserts.
    std::unordered_map<const litehtml::element*, litehtml::element::ptr>
        replacements_;                                  // a word: its last join
    std::unordered_set<const litehtml::element*> gone_; // punctuation joined
    // Ordered by pointer, so each parent is rebuilt once however many joins touch it.
    std::set<litehtml::element::ptr> parents_;
};

// The page as litehtml's container: it measures words through the renderer's text at the
// request's scale, lays the page out and records what litehtml draws, in page points.
class PageRecorder final : public litehtml::document_container {
  public:
    // Width and viewport height are raised to at least 1. Known picture sizes are kept by URL for
    // get_image_size.
    PageRecorder(const WebPageRequest& request, TextRasterizer& text)
        : text_(text), url_(request.url), base_(request.url), textScale_(request.scale),
          viewport_(sizeOf(std::max(1, request.width), std::max(1, request.viewportHeight))) {
        for (const PictureSize& picture : request.pictures)
            pictureSizes_[picture.url] = sizeOf(picture.width, picture.height);
    }

    // Callbacks fill layout_ as this runs: forms, items and clips while drawing, title and
    // pictures as they are mentioned. The result is moved out, so it is meant to run once per
    // recorder.
    WebPageLayout layOut(const std::string& markup) {
        // Loaded before the document is created, so that the default sheet applies while the
        // markup is parsed.
        context_.load_master_stylesheet(kDefaultStyleSheet);
        document_ = litehtml::document::createFromUTF8(markup.c_str(), this, &context_);
        // A page whose root measured too many selectors, tables or grid cells while it was built
        // is refused before any further work.
        if (const PageMeasures* measures = document_ ? pageMeasuresOf(document_->root().get()) : nullptr) {
            if (measures->selectors.exceeded) throw WebPageRefused(WebPageRefusal::TooCostlyStyles);
            if (measures->styledTables.tooDeep) throw WebPageRefused(WebPageRefusal::TooManyTables);
            if (measures->styledTables.tooCostly) throw WebPageRefused(WebPageRefusal::TooManyElements);
            const GridMeasure::Exceeded exceeded = measures->grids.exceeded;
            if (exceeded == GridMeasure::Exceeded::Nesting)
                throw WebPageRefused(WebPageRefusal::TooManyTables);
            if (exceeded != GridMeasure::Exceeded::None) throw WebPageRefused(WebPageRefusal::TooManyCells);
        }
        // Collected before rendering, so that fieldElements_ can give each field its frame once
        // the page is laid out.
        collectForms();
        prepareDocument();
        if (document_) {
            // Lets styles that depend on media features see the viewport reported by
            // get_media_features before the page is rendered.
            document_->media_changed();
            document_->render(viewport_.width);
            // Runs after render because it moves items inside the line boxes that render builds.
            if (document_->root()) orderLines(document_->root());
            // The layout is at least as wide as the viewport, and never negative in height.
            layout_.width = std::max(document_->width(), viewport_.width);
            layout_.height = std::max(0, document_->height());
            for (size_t f = 0; f < layout_.forms.size(); ++f) {
                for (size_t i = 0; i < layout_.forms[f].fields.size(); ++i) {
                    // fieldElements_[f] runs parallel to layout_.forms[f].fields, since collect
                    // pushes to both together. The placement gives each field its frame in page
                    // coordinates.
                    const litehtml::position p = fieldElements_[f][i]->get_placement();
                    layout_.forms[f].fields[i].frame = Rect(p.x, p.y, p.width, p.height);
                }
            }
            // A clip from -2^28 to 2^28 on both axes, so litehtml draws everything. 2 × 2^28 still
            // fits in an int.
            const litehtml::position everything(-kRecordedReach, -kRecordedReach, 2 * kRecordedReach,
                                                2 * kRecordedReach);
            document_->draw(0, 0, 0, &everything);
            // Needs the rendered positions. The regions it adds are independent of the drawn
            // items.
            collectRegions();
        }
        // Pictures appear in order of first mention, across load_image, image sizes and
        // backgrounds alike.
        layout_.pictures = imageOrder_;
        return std::move(layout_);
    }

    // ---- litehtml::document_container ----

    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        // Weights of 600 and above count as bold. The ascent is a fixed share of the rasterizer's
        // line height: a height of 20 gives lround(15.94) = 16 above and 4 below the baseline.
        FontSpec font{std::clamp(size, kSmallestFont, kLargestFont), weight >= 600, decoration, 0, 0};
        const auto metrics = text_.metrics(font.size, font.bold);
        font.height = metrics.height;
        font.ascent = int(std::lround(metrics.height * kAscentShare));
        if (fm) {
            fm->height = metrics.height;
            fm->ascent = font.ascent;
            fm->descent = metrics.height - font.ascent;
            // For a size of 16, lround(8.8) gives an x-height of 9.
            fm->x_height = int(std::lround(font.size * 0.55));
            // With any decoration set, spaces are drawn too, so lines under or through text run
            // across them.
            fm->draw_spaces = decoration != litehtml::font_decoration_none;
        }
        // The handle is the index plus one, so the first font is 1. Fonts are never removed, so
        // every handle stays valid.
        fonts_.push_back(font);
        return fonts_.size(); // 1-based: 0 is no font
    }

    void delete_font(litehtml::uint_ptr) override {}

    // In points, as drawn at the text scale.
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override {
        // Measured at the pixel size the text will be drawn at, then divided back into points. At
        // size 16 and scale 2 the pixel size is 32, and 100 pixels measured gives 50 points.
        const FontSpec* font = fontFor(handle);
        if (!font || !text || !*text) return 0;
        const int pixelSize = std::max(1, int(std::lround(font->size * textScale_)));
        // The NUL separates the text from the size, so "a1" at 6 and "a" at 16 get different keys.
        // The text itself cannot contain a NUL because it arrives as a C string.
        std::string key = text;
        key += '\0';
        key += std::to_string(pixelSize);
        key += font->bold ? 'b' : 'r';
        auto known = widths_.find(key);
        if (known != widths_.end()) return known->second;
        // Only key bytes are counted. When the next key would pass 4 MiB, the whole cache is
        // dropped and counting starts again from zero.
        if (widthBytes_ + key.size() > kCachedWidthBytes) {
            widths_.clear();
            widthBytes_ = 0;
        }
        const int width = int(std::lround(text_.measure(text, pixelSize, font->bold) / textScale_));
        widthBytes_ += key.size();
        widths_.emplace(std::move(key), width);
        return width;
    }

    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr handle,
                   litehtml::web_color color, const litehtml::position& pos) override {
        // Each call records one run of text with its font's size, weight and decorations. Whether
        // it reads right to left is decided by directionOf on the run itself.
        const FontSpec* font = fontFor(handle);
        if (!font || !text || !*text) return;
        PageText item;
        item.box = boxOf(pos);
        item.text = text;
        item.size = font->size;
        item.bold = font->bold;
        item.rightToLeft = directionOf(item.text) > 0;
        item.underline = font->decoration & litehtml::font_decoration_underline;
        item.lineThrough = font->decoration & litehtml::font_decoration_linethrough;
        item.ascent = font->ascent;
        item.colour = colourOf(color);
        record(std::move(item));
    }

    // 96 pixels per 72 points: 12 pt gives 16.
    int pt_to_px(int pt) const override { return pt * 4 / 3; }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }

    // Every marker whose type is not none is drawn as a filled square, whatever the list's style.
    // Its side is half the marker box's smaller side, at least 1, and centred: a 10×14 box gives a
    // side of 5 placed 2 across and 4 down.
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) override {
        if (marker.marker_type == litehtml::list_style_type_none) return;
        const litehtml::position& p = marker.pos;
        const int side = std::max(1, std::min(p.width, p.height) / 2);
        record(PageFill{PageBox{p.x + (p.width - side) / 2, p.y + (p.height - side) / 2, side, side},
                        colourOf(marker.color)});
    }

    // Only registers the picture's place in the layout's list. The bool argument is not used.
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override {
        if (!src || !*src) return;
        if (auto url = resolveURL(baseurl && *baseurl ? baseurl : base_, src)) pictureIndex(*url);
    }

    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                        litehtml::size& sz) override {
        // Stays 0×0 unless the URL resolves and the request sized the picture or the page gave it
        // a description.
        sz = sizeOf(0, 0);
        const auto url = resolved(src, baseurl);
        if (!url) return;
        if (auto size = pictureSizes_.find(*url); size != pictureSizes_.end()) {
            sz = size->second;
        } else if (auto alt = alts_.find(*url); alt != alts_.end()) {
            // A picture that is not there shows its description instead.
            const auto metrics = text_.metrics(kAltTextSize, false);
            // The description is measured at size 14 without the text scale, with 4 added to the
            // width and 2 to the height.
            sz = sizeOf(text_.measure(alt->second, kAltTextSize, false) + 4, metrics.height + 2);
        }
    }

    // hdc is not used. The clip box is the painted area, and the tile is the image's position and
    // size within it.
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) override {
        PageBackground item;
        item.box = boxOf(bg.clip_box);
        item.colour = colourOf(bg.color);
        if (const auto url =
                bg.image.empty() ? std::nullopt : resolved(bg.image.c_str(), bg.baseurl.c_str())) {
            item.picture = pictureIndex(*url);
            item.tile = PageBox{bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height};
            item.repeatX = bg.repeat == litehtml::background_repeat_repeat ||
                           bg.repeat == litehtml::background_repeat_repeat_x;
            item.repeatY = bg.repeat == litehtml::background_repeat_repeat ||
                           bg.repeat == litehtml::background_repeat_repeat_y;
            if (auto alt = alts_.find(*url); alt != alts_.end()) {
                item.alt = alt->second;
                item.altRightToLeft = directionOf(item.alt) > 0;
            }
        }
        // A background with a fully transparent colour and no picture (its index still below zero)
        // is not recorded.
        if (item.colour.alpha == 0 && item.picture < 0) return;
        record(std::move(item));
    }

    // Sides are stored in the order top, right, bottom, left. A side counts only with positive
    // width, a style after hidden in litehtml's order (so neither none nor hidden), and a colour
    // that is not fully transparent.
    void draw_borders(litehtml::uint_ptr, const litehtml::borders& borders, const litehtml::position& pos,
                      bool) override {
        PageBorders item;
        item.box = boxOf(pos);
        const litehtml::border* sides[4] = {&borders.top, &borders.right, &borders.bottom, &borders.left};
        bool any = false;
        for (size_t k = 0; k < 4; ++k) {
            const litehtml::border& side = *sides[k];
            if (side.width <= 0 || side.style <= litehtml::border_style_hidden || side.color.alpha == 0)
                continue;
            item.widths[k] = side.width;
            item.colours[k] = colourOf(side.color);
            any = true;
        }
        if (any) record(std::move(item));
    }

    // A null caption clears the title.
    void set_caption(const litehtml::tchar_t* caption) override { layout_.title = caption ? caption : ""; }
    // Resolved against the page's own URL. An empty or unresolvable base leaves the current one in
    // place.
    void set_base_url(const litehtml::tchar_t* base) override {
        if (!base || !*base) return;
        if (auto url = resolveURL(url_, base)) base_ = *url;
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}

    // Changes case one byte at a time with the standard ctype functions. Capitalize raises only
    // the first byte of the text it is given.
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
        // The imported sheet's text is emptied.
        text.clear();
    }

    // Called while drawing only (boxes that hide their overflow): what is drawn until the
    // matching del_clip is cut to the box, met with the boxes around it.
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
        // A nested clip is met with the clip in force. Inside {0,0,100,100}, a box of
        // {50,50,100,100} becomes {50,50,50,50}. Each clip is appended to layout_.clips, and its
        // index becomes current until the matching del_clip.
        PageBox box = boxOf(pos);
        if (clip_ >= 0) box = intersection(layout_.clips[size_t(clip_)], box);
        clipStack_.push_back(clip_);
        layout_.clips.push_back(box);
        clip_ = int(layout_.clips.size()) - 1;
    }

    // Returns to the clip that was in force before (-1 for none). A del_clip with nothing open is
    // ignored.
    void del_clip() override {
        if (clipStack_.empty()) return;
        clip_ = clipStack_.back();
        clipStack_.pop_back();
    }

    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, viewport_.width, viewport_.height);
    }

    std::shared_ptr<litehtml::element>
    create_element(const litehtml::tchar_t* tag, const litehtml::string_map& attributes,
                   const std::shared_ptr<litehtml::document>& doc) override {
        // The html element becomes the page root that enforces grid limits. Style elements use
        // makeStyleWithoutVariables. A null result leaves litehtml to create its usual element.
        if (tag && lower(tag) == "html") return makePageRoot(doc, kGridLimits);
        if (tag && lower(tag) == "style") return makeStyleWithoutVariables(doc);
        if (!tag || lower(tag) != "input") return nullptr;
        auto typeAt = attributes.find("type");
        // An input without a type counts as text, as in collect.
        const std::string type = typeAt == attributes.end() ? "text" : lower(typeAt->second);
        // Only check boxes and radio buttons marked checked get an element of their own. Their
        // mark is recorded when litehtml draws them.
        if ((type == "checkbox" || type == "radio") && attributes.count("checked")) {
            return std::make_shared<CheckedInput>(doc, type == "radio",
                                                  [this](const litehtml::position& box, bool radio) {
                                                      record(PageCheckMark{boxOf(box), radio});
                                                  });
        }
        // Other inputs, such as text fields, are left to litehtml.
        if (type != "submit" && type != "button" && type != "reset") return nullptr;
        // A button input shows its value as its label: give it that text as its content.
        auto valueAt = attributes.find("value");
        // The value attribute wins, even when empty. Otherwise reset shows "Reset", submit shows
        // "Submit", and a plain button gets no text.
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
        // Eight bits per colour component, no palette, not monochrome, at 96 dots per inch.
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
    // Every item carries the clip index current when it is drawn (-1 when none is open).
    template <typename Item> void record(Item&& item) {
        PageItem& recorded = layout_.items.emplace_back();
        recorded.clip = clip_;
        recorded.what.emplace<std::decay_t<Item>>(std::forward<Item>(item));
    }

    // Computed in long, so that edges near the recording reach (2^28 plus a width) cannot overflow
    // int. Boxes that do not meet give a width or height of 0.
    static PageBox intersection(const PageBox& a, const PageBox& b) {
        const long left = std::max<long>(a.x, b.x), top = std::max<long>(a.y, b.y);
        const long right = std::min(long(a.x) + a.width, long(b.x) + b.width);
        const long bottom = std::min(long(a.y) + a.height, long(b.y) + b.height);
        return PageBox{int(left), int(top), int(std::max(0L, right - left)), int(std::max(0L, bottom - top))};
    }

    // Relative to the element's base URL when litehtml gives one, otherwise the page's.
    std::optional<std::string> resolved(const char* src, const char* baseurl) const {
        if (!src || !*src) return std::nullopt;
        return resolveURL(baseurl && *baseurl ? baseurl : base_, src);
    }

    // The picture's place in the layout's list, added at its first mention.
    int pictureIndex(const std::string& url) {
        // emplace keeps an existing entry, so a.png, b.png, a.png gives 0, 1, 0.
        auto [at, added] = pictureIndices_.emplace(url, int(imageOrder_.size()));
        if (added) imageOrder_.push_back(url);
        return at->second;
    }

    // What the page's elements need before the first layout: list boxes show their chosen
    // option closed, a word of closing punctuation joins the word before it (a line may not
    // start with the comma after a link), pictures' descriptions are noted. The words are
    // followed in document order with a list of its own rather than the element walk's,
    // because the end of each block, which parts two words, is marked in it.
    void prepareDocument() {
        if (!document_ || !document_->root()) return;
        // Works as a stack. Children are pushed last to first, so they pop in document order. A
        // null entry pushed before a block's children pops after all of them and marks the block's
        // end.
        std::vector<litehtml::element::ptr> todo{document_->root()};
        litehtml::element::ptr lastWord; // the word text continues from, if nothing parts them
        WordJoins joins;
        while (!todo.empty()) {
            // For "<p><a>end</a>, more</p>", the word "end" is kept, and the "," after the inline
            // link is joined to it. The space before "more" parts the words.
            litehtml::element::ptr element = std::move(todo.back());
            todo.pop_back();
            if (!element) { // the end of a block
                lastWord.reset();
                continue;
            }
            const std::string tag = lower(element->get_tagName() ? element->get_tagName() : "");
            // The select's options are not walked, and its label ends any word before it.
            if (tag == "select") {
                closeListBox(element);
                lastWord.reset();
                continue;
            }
            // Descriptions are keyed by the resolved src, the same key get_image_size and
            // draw_background look up. An empty alt is not kept.
            if (tag == "img") {
                const std::string alt = attribute(element, "alt");
                if (auto url = resolveURL(base_, attribute(element, "src")); url && !alt.empty())
                    alts_.emplace(*url, alt);
            }
            if (dynamic_cast<litehtml::el_text*>(element.get())) {
                if (element->is_white_space()) {
                    lastWord.reset();
                } else if (lastWord && startsWithClosingPunctuation(textOf(element))) {
                    lastWord = joins.join(lastWord, element, document_);
                } else {
                    lastWord = element;
                }
                continue;
            }
            const litehtml::style_display display = element->get_display();
            const bool inFlow =
                display == litehtml::display_inline || display == litehtml::display_inline_text;
            // Blocks, line breaks and replaced elements such as pictures part a word from what
            // follows.
            if (!inFlow || element->is_break() || element->is_replaced()) lastWord.reset();
            if (!inFlow) todo.push_back(nullptr);
            for (size_t i = element->get_children_count(); i-- > 0;)
                if (auto child = element->get_child(int(i))) todo.push_back(std::move(child));
        }
        joins.apply();
    }

    // The chosen option (the first marked selected, else the first) as the list box's label.
    void closeListBox(const litehtml::element::ptr& select) {
        litehtml::element::ptr chosen;
        bool selected = false;
        // The first option is kept until one marked selected turns up. After that, every later
        // element is skipped. For options A, B selected, C, the label is B.
        forEachElement(select, true, [&](const litehtml::element::ptr& element, bool) -> std::optional<bool> {
            if (selected) return std::nullopt;
            if (lower(element->get_tagName() ? element->get_tagName() : "") != "option") return true;
            selected = element->get_attr("selected") != nullptr;
            if (!chosen || selected) chosen = element;
            return std::nullopt;
        });
        std::string label = chosen ? textOf(chosen) : "";
        // Trims surrounding whitespace. A label of only spaces becomes empty, because npos + 1
        // wraps to 0.
        label.erase(0, label.find_first_not_of(" \t\r\n"));
        label.erase(label.find_last_not_of(" \t\r\n") + 1);
        // The chosen label followed by a down-pointing triangle, appended as the select's last
        // child and styled at once.
        auto text = std::make_shared<litehtml::el_text>((label + " \xE2\x96\xBE").c_str(), document_); // ▾
        select->appendChild(text);
        text->parse_styles(false);
    }

    const FontSpec* fontFor(litehtml::uint_ptr handle) const {
        // Handle 0, or any handle past the last font, gives null, and callers then draw and
        // measure nothing.
        return handle >= 1 && handle <= fonts_.size() ? &fonts_[handle - 1] : nullptr;
    }

    // Forms and their controls in document order (a control outside any form belongs to
    // none).
    void collectForms() {
        if (!document_) return;
        // The state passed down is the index of the enclosing form, starting at -1 for none.
        forEachElement(document_->root(), -1, [&](const litehtml::element::ptr& element, int form) {
            return std::optional<int>(collect(element, form));
        });
    }

    // Notes `element` if it is a form or a control of `form`; returns the form its children
    // belong to.
    int collect(const litehtml::element::ptr& element, int form) {
        const std::string tag = lower(element->get_tagName() ? element->get_tagName() : "");
        auto& forms = layout_.forms;
        if (tag == "form" && form < 0) {
            WebForm entry;
            entry.action = resolveURL(base_, attribute(element, "action")).value_or(url_);
            entry.method = lower(attribute(element, "method")) == "post" ? "POST" : "GET";
            entry.enctype = lower(attribute(element, "enctype")) == "multipart/form-data"
                                ? "multipart/form-data"
                                : "application/x-www-form-urlencoded";
            forms.push_back(std::move(entry));
            fieldElements_.emplace_back();
            return int(forms.size()) - 1;
        }
        if (form >= 0 && (tag == "input" || tag == "button")) {
            WebFormField field;
            field.type = lower(attribute(element, "type"));
            if (tag == "button") {
                // A button without a type submits. Any type other than submit, such as reset,
                // becomes a plain button.
                if (field.type.empty()) field.type = "submit";
                if (field.type != "submit") field.type = "button";
            } else if (field.type.empty()) {
                field.type = "text";
            }
            field.name = attribute(element, "name");
            field.value = attribute(element, "value");
            // Kept so that collectRegions can find each control's form and field index from its
            // element.
            fieldIndex_[element.get()] = {form, int(forms[size_t(form)].fields.size())};
            forms[size_t(form)].fields.push_back(std::move(field));
            fieldElements_[size_t(form)].push_back(element);
        }
        return form;
    }

    // Where a tap reaches each link and form control: the boxes in which litehtml finds the
    // element, or any element inside it, under a point (its border box, or an inline
    // element's boxes on each line), in page points.
    void collectRegions() {
        // The state each element passes down to its children.
        struct Around {
            int x, y; // the page point of the element's parent's origin
            int depth;
            int owner; // the region being collected, or -1
        };
        litehtml::position::vector boxes;
        forEachElement(document_->root(), Around{0, 0, 0, -1},
                       [&](const litehtml::element::ptr& element, Around around) -> std::optional<Around> {
                           // Text and invisible elements are skipped along with everything inside
                           // them.
                           if (!dynamic_cast<litehtml::html_tag*>(element.get()) || !element->is_visible())
                               return std::nullopt;
                           int owner = around.owner;
                           // A control or a link with a usable href starts a new owner, which its
                           // descendants inherit. A link whose href does not resolve leaves the
                           // outer owner in force.
                           if (auto field = fieldIndex_.find(element.get()); field != fieldIndex_.end()) {
                               owner = addOwner(around.depth, -1, field->second.first, field->second.second);
                           } else if (lower(element->get_tagName() ? element->get_tagName() : "") == "a" &&
                                      element->get_attr("href")) {
                               if (auto url = resolveURL(base_, attribute(element, "href"))) {
                                   layout_.links.push_back(*url);
                                   owner = addOwner(around.depth, int(layout_.links.size()) - 1, -1, -1);
                               }
                           }
                           const litehtml::position& at = element->get_position();
                           if (owner >= 0) placeRegions(*element, owner, around.x, around.y, boxes);
                           // A child's origin is its parent's origin plus the element's own
                           // position.
                           return Around{around.x + at.x, around.y + at.y, around.depth + 1, owner};
                       });
    }

    // `element`'s boxes as regions of `owner`, its parent's origin at page point (x, y).
    void placeRegions(litehtml::element& element, int owner, int x, int y,
                      litehtml::position::vector& boxes) {
        // Copied once per box, so all of an owner's regions share its depth, link and field.
        const PageRegion& region = owners_[size_t(owner)];
        const litehtml::style_display display = element.get_display();
        boxes.clear();
        // Inline elements and table rows report their boxes on each line. Anything else uses its
        // content box widened by padding and border, which gives its border box.
        if (display == litehtml::display_inline || display == litehtml::display_table_row) {
            element.get_inline_boxes(boxes);
        } else {
            litehtml::position box = element.get_position();
            box += element.get_paddings();
            box += element.get_borders();
            boxes.push_back(box);
        }
        for (const litehtml::position& box : boxes) {
            PageRegion placed = region;
            placed.box = PageBox{x + box.x, y + box.y, box.width, box.height};
            // Boxes with no area are not recorded.
            if (placed.box.width > 0 && placed.box.height > 0) layout_.regions.push_back(placed);
        }
    }

    // The template for an owner's regions. link, form and field are -1 where they do not apply.
    int addOwner(int depth, int link, int form, int field) {
        PageRegion region;
        region.depth = depth;
        region.link = link;
        region.form = form;
        region.field = field;
        owners_.push_back(region);
        return int(owners_.size()) - 1;
    }

    // The rasterizer is held by reference, so it must outlive the recorder.
    TextRasterizer& text_;
    std::string url_, base_;
    double textScale_; // pixels a point the words are measured for
    litehtml::size viewport_;
    litehtml::context context_;
    litehtml::document::ptr document_;
    WebPageLayout layout_;

    // Fonts in the order created, each at its handle minus one.
    std::vector<FontSpec> fonts_;
    // Widths in points, keyed by text, NUL, pixel size and weight letter.
    std::unordered_map<std::string, int> widths_;
    size_t widthBytes_ = 0;

    std::map<std::string, litehtml::size> pictureSizes_;
    std::vector<std::string> imageOrder_;
    std::map<std::string, int> pictureIndices_;
    std::map<std::string, std::string> alts_; // pictures' descriptions by address

    // Each form's control elements, parallel to that form's fields.
    std::vector<std::vector<litehtml::element::ptr>> fieldElements_;
    // A control element: its form index and its field index within that form.
    std::map<const litehtml::element*, std::pair<int, int>> fieldIndex_;
    // One entry per link or control met while collecting regions.
    std::vector<PageRegion> owners_;

    // The current clip index into layout_.clips, or -1. clipStack_ holds the clip that each open
    // set_clip replaced.
    int clip_ = -1;
    std::vector<int> clipStack_;
};

} // namespace

WebPageLayout layOutPage(const WebPageRequest& request, TextRasterizer& text) {
    // Every check and the layout itself read the defused markup, never the request's own.
    const std::string markup = defuseMarkup(request.markup);
    refuseIfTooDeep(markup);
    return PageRecorder(request, text).layOut(markup);
}

} // namespace plat::litehtml_pages
