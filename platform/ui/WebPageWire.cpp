/*
 * Turns layout requests and answers into bytes and back. Writer appends each value little-endian
 * to one string. Reader consumes the same values in the same order. After its first fault, Reader
 * only hands out harmless defaults, so a decoder reads straight through and gives its verdict
 * once, through atEnd. Each encode function and its decode function must walk the fields in the
 * same order and with the same widths. A field added to one side without the other shifts every
 * later read, and the input is rejected.
 */
#include "platform/ui/WebPageWire.h"

#include "platform/foundation/TextEncoding.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

// Every request opens with this mark and every answer with the next one. A reader gives nothing
// for bytes that start otherwise.
constexpr std::string_view kRequestMark = "JBWQ1";
constexpr std::string_view kAnswerMark = "JBWA1";

enum class AnswerKind : uint8_t { Layout = 1, Refusal = 2 };
enum class ItemKind : uint8_t { Text = 1, Fill, Borders, Background, CheckMark };

// The engine's own reasons, which a worker may give; the rest are the program's.
constexpr bool isEngineRefusal(unsigned code) {
    // Relies on WebPageRefusal listing the engine's reasons first. A worker that answers TooLong,
    // TooMuchMemory or NotLaidOut is rejected, since only the program assigns those.
    return code <= unsigned(WebPageRefusal::TooCostlyStyles);
}

class Writer {
  public:
    void mark(std::string_view mark) { out_.append(mark); }
    void u8(uint8_t value) { out_.push_back(char(value)); }
    void flag(bool value) { u8(value ? 1 : 0); }
    // Least significant byte first: 0x01020304 goes out as 04 03 02 01.
    void u32(uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out_.push_back(char((value >> (8 * i)) & 0xFF));
    }
    // Sent as the two's-complement bit pattern, so -1 is written as FF FF FF FF and read back as
    // -1 by i32.
    void i32(int value) { u32(uint32_t(value)); }
    // Sends the double's exact bit pattern, low 32 bits first, so the value arrives unchanged.
    void f64(double value) {
        const auto bits = std::bit_cast<uint64_t>(value);
        u32(uint32_t(bits));
        u32(uint32_t(bits >> 32));
    }
    void count(size_t n) { u32(uint32_t(n)); }
    // A 32-bit length and then the raw bytes, with no terminator. An empty text is just four zero
    // bytes.
    void text(std::string_view value) {
        count(value.size());
        out_.append(value);
    }
    void box(const PageBox& b) {
        i32(b.x);
        i32(b.y);
        i32(b.width);
        i32(b.height);
    }
    void colour(const PageColour& c) {
        u8(c.red);
        u8(c.green);
        u8(c.blue);
        u8(c.alpha);
    }
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

// Reads until the first fault, after which every read gives a harmless value and ok() is
// false for good.
class Reader {
  public:
    explicit Reader(std::string_view in) : in_(in) {}

    bool ok() const { return ok_; }
    // True only when no read has failed and every byte has been consumed. Both decoders use this
    // as their final check.
    bool atEnd() const { return ok_ && at_ == in_.size(); }
    bool fail() {
        ok_ = false;
        return false;
    }

    bool mark(std::string_view mark) {
        // Takes the bytes first and then compares them, so input shorter than the mark also fails.
        if (!take(mark.size()) || in_.substr(at_ - mark.size(), mark.size()) != mark) return fail();
        return true;
    }
    uint8_t u8() { return take(1) ? uint8_t(in_[at_ - 1]) : 0; }
    bool flag() {
        const uint8_t value = u8();
        // Only 0 and 1 are flags. Any other byte marks a fault, and the call reads as false.
        if (value > 1) fail();
        return value == 1;
    }
    uint32_t u32() {
        if (!take(4)) return 0;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(uint8_t(in_[at_ - 4 + size_t(i)])) << (8 * i);
        return value;
    }
    int i32() { return int(u32()); }
    // A whole number of points within the page's reach.
    int coordinate() {
        const int value = i32();
        if (value < -kWireFarthest || value > kWireFarthest) fail();
        // After any fault, earlier or here, gives 0 rather than the bad number.
        return ok_ ? value : 0;
    }
    int inRange(int least, int most) {
        const int value = i32();
        if (value < least || value > most) fail();
        // Gives `least` on failure, so the caller still holds a value inside the range.
        return ok_ ? value : least;
    }
    double f64() {
        const uint64_t low = u32();
        const uint64_t high = u32();
        const double value = std::bit_cast<double>(low | (high << 32));
        // Rejects NaN and the infinities; the caller checks any narrower range.
        if (!std::isfinite(value)) fail();
        return ok_ ? value : 0.0;
    }
    // A count of things each at least `leastBytes` long, no more than `most`.
    size_t count(size_t most, size_t leastBytes) {
        const size_t n = u32();
        // Also bounds the count by the bytes still unread, so a claimed count cannot make a vector
        // larger than the input could fill. For example, with 100 bytes left and 22 bytes per
        // item, at most 4 items pass. The max with 1 keeps a zero size from dividing by zero.
        if (n > most || n > (in_.size() - at_) / std::max<size_t>(leastBytes, 1)) fail();
        return ok_ ? n : 0;
    }
    // Text to be shown: well-formed UTF-8.
    std::string text(size_t most = kWireMostText) {
        // Reads the bytes first, then requires them to be well-formed UTF-8 before they can reach
        // the screen.
        std::string value = bytes(most);
        if (!isValidUTF8(value)) fail();
        return ok_ ? value : std::string();
    }
    // Bytes as they came (markup, addresses), however broken.
    std::string bytes(size_t most = kWireMostText) {
        // With one byte per entry, the count is already at most what is left, so the take below
        // can fail only if a fault came before.
        const size_t n = count(most, 1);
        if (!take(n)) return {};
        return std::string(in_.substr(at_ - n, n));
    }
    PageBox box() {
        PageBox b;
        b.x = coordinate();
        b.y = coordinate();
        b.width = coordinate();
        b.height = coordinate();
        return b;
    }
    PageColour colour() {
        PageColour c;
        c.red = u8();
        c.green = u8();
        c.blue = u8();
        c.alpha = u8();
        return c;
    }
    // An index into `size` things, or -1 where `none` allows it.
    int index(size_t size, bool none) {
        // -1 stands for none only where the caller allows it. With size 0 and no none, every value
        // fails.
        const int value = i32();
        if (value == -1 && none) return -1;
        if (value < 0 || size_t(value) >= size) fail();
        return ok_ ? value : -1;
    }

  private:
    bool take(size_t n) {
        // Compares against what is left, rather than adding to at_, so no huge n can overflow. at_
        // never passes the end.
        if (!ok_ || n > in_.size() - at_) return fail();
        at_ += n;
        return true;
    }

    std::string_view in_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Writes the clip index, then a kind byte, then that kind's fields, in the order readItem reads
// them back.
void writeItem(Writer& w, const PageItem& item) {
    w.i32(item.clip);
    std::visit(
        [&](const auto& what) {
            using T = std::decay_t<decltype(what)>;
            if constexpr (std::is_same_v<T, PageText>) {
                w.u8(uint8_t(ItemKind::Text));
                w.box(what.box);
                w.text(what.text);
                w.i32(what.size);
                w.flag(what.bold);
                w.flag(what.rightToLeft);
                w.flag(what.underline);
                w.flag(what.lineThrough);
                w.i32(what.ascent);
                w.colour(what.colour);
            } else if constexpr (std::is_same_v<T, PageFill>) {
                w.u8(uint8_t(ItemKind::Fill));
                w.box(what.box);
                w.colour(what.colour);
            } else if constexpr (std::is_same_v<T, PageBorders>) {
                w.u8(uint8_t(ItemKind::Borders));
                w.box(what.box);
                for (int width : what.widths)
                    w.i32(width);
                for (const PageColour& colour : what.colours)
                    w.colour(colour);
            } else if constexpr (std::is_same_v<T, PageBackground>) {
                w.u8(uint8_t(ItemKind::Background));
                w.box(what.box);
                w.colour(what.colour);
                w.i32(what.picture);
                w.box(what.tile);
                w.flag(what.repeatX);
                w.flag(what.repeatY);
                w.text(what.alt);
                w.flag(what.altRightToLeft);
            } else {
                w.u8(uint8_t(ItemKind::CheckMark));
                w.box(what.box);
                w.flag(what.radio);
            }
        },
        item.what);
}

// Font sizes and the widths of borders the engine keeps to.
constexpr int kMostFontSize = 256;
// The widest baseline offset accepted either way from a text box's top.
constexpr int kMostAscent = 1 << 16;

PageItem readItem(Reader& r, size_t clips, size_t pictures) {
    PageItem item;
    // The clip index is checked against the clips already read, so clips must come before items on
    // the wire.
    item.clip = r.index(clips, true);
    switch (ItemKind(r.u8())) {
    case ItemKind::Text: {
        PageText t;
        t.box = r.box();
        t.text = r.text();
        // Font sizes from 1 to 256 points are accepted.
        t.size = r.inRange(1, kMostFontSize);
        t.bold = r.flag();
        t.rightToLeft = r.flag();
        t.underline = r.flag();
        t.lineThrough = r.flag();
        t.ascent = r.inRange(-kMostAscent, kMostAscent);
        t.colour = r.colour();
        item.what = std::move(t);
        break;
    }
    case ItemKind::Fill: {
        PageFill f;
        f.box = r.box();
        f.colour = r.colour();
        item.what = f;
        break;
    }
    case ItemKind::Borders: {
        PageBorders b;
        b.box = r.box();
        for (int& width : b.widths)
            width = r.inRange(0, kWireFarthest);
        for (PageColour& colour : b.colours)
            colour = r.colour();
        item.what = b;
        break;
    }
    case ItemKind::Background: {
        PageBackground b;
        b.box = r.box();
        b.colour = r.colour();
        // A background's picture must index the layout's pictures, or be -1 for none.
        b.picture = r.index(pictures, true);
        b.tile = r.box();
        b.repeatX = r.flag();
        b.repeatY = r.flag();
        b.alt = r.text();
        b.altRightToLeft = r.flag();
        item.what = std::move(b);
        break;
    }
    case ItemKind::CheckMark: {
        PageCheckMark m;
        m.box = r.box();
        m.radio = r.flag();
        item.what = m;
        break;
    }
    default:
        // An unknown kind byte is a fault. The item returned is left at its defaults and the
        // layout is discarded later.
        r.fail();
    }
    return item;
}

// Order on the wire: title, size, pictures, clips, items, links, forms, regions. readLayout
// depends on this order, because items index clips and pictures, and regions index links and
// forms.
void writeLayout(Writer& w, const WebPageLayout& layout) {
    w.text(layout.title);
    w.i32(layout.width);
    w.i32(layout.height);
    w.count(layout.pictures.size());
    for (const std::string& url : layout.pictures)
        w.text(url);
    w.count(layout.clips.size());
    for (const PageBox& clip : layout.clips)
        w.box(clip);
    w.count(layout.items.size());
    for (const PageItem& item : layout.items)
        writeItem(w, item);
    w.count(layout.links.size());
    for (const std::string& url : layout.links)
        w.text(url);
    w.count(layout.forms.size());
    for (const WebForm& form : layout.forms) {
        w.text(form.action);
        // Any method other than exactly "POST" travels as GET, and any enctype other than
        // multipart as urlencoded.
        w.flag(form.method == "POST");
        w.flag(form.enctype == "multipart/form-data");
        w.count(form.fields.size());
        for (const WebFormField& field : form.fields) {
            w.text(field.type);
            w.text(field.name);
            w.text(field.value);
            // Field frames are converted to int, which cuts toward zero: an x of 3.7 goes out as
            // 3.
            w.box(PageBox{int(field.frame.origin.x), int(field.frame.origin.y), int(field.frame.size.width),
                          int(field.frame.size.height)});
        }
    }
    w.count(layout.regions.size());
    for (const PageRegion& region : layout.regions) {
        w.box(region.box);
        w.i32(region.depth);
        w.i32(region.link);
        w.i32(region.form);
        w.i32(region.field);
    }
}

// The least bytes each kind of entry takes, so that a count can be checked before anything
// is made for it.
constexpr size_t kLeastItem = 4 + 1 + 16 + 1; // the smallest item, a check mark
// A box is four 32-bit ints. An empty text costs only its 4-byte length.
constexpr size_t kLeastBox = 16;
constexpr size_t kLeastText = 4;
// A form is the action's length, two flags and a field count. A field is three text lengths and a
// box. A region is a box and four ints.
constexpr size_t kLeastForm = 4 + 2 + 4;
constexpr size_t kLeastField = 3 * 4 + 16;
constexpr size_t kLeastRegion = 16 + 4 * 4;

std::optional<WebPageLayout> readLayout(Reader& r) {
    WebPageLayout layout;
    layout.title = r.text();
    layout.width = r.inRange(0, kWireFarthest);
    layout.height = r.inRange(0, kWireFarthest);
    // Picture and link addresses are read as bytes and not checked for UTF-8, while the title
    // above is checked.
    layout.pictures.resize(r.count(kWireMostEntries, kLeastText));
    for (std::string& url : layout.pictures)
        url = r.bytes();
    layout.clips.resize(r.count(kWireMostItems, kLeastBox));
    for (PageBox& clip : layout.clips)
        clip = r.box();
    const size_t items = r.count(kWireMostItems, kLeastItem);
    layout.items.reserve(items);
    // Stops at the first fault, so no default items are pushed for the rest of the count.
    for (size_t i = 0; i < items && r.ok(); ++i)
        layout.items.push_back(readItem(r, layout.clips.size(), layout.pictures.size()));
    layout.links.resize(r.count(kWireMostEntries, kLeastText));
    for (std::string& url : layout.links)
        url = r.bytes();
    layout.forms.resize(r.count(kWireMostEntries, kLeastForm));
    for (WebForm& form : layout.forms) {
        form.action = r.bytes();
        form.method = r.flag() ? "POST" : "GET";
        form.enctype = r.flag() ? "multipart/form-data" : "application/x-www-form-urlencoded";
        form.fields.resize(r.count(kWireMostEntries, kLeastField));
        for (WebFormField& field : form.fields) {
            field.type = r.text();
            field.name = r.text();
            field.value = r.text();
            const PageBox b = r.box();
            field.frame = Rect(b.x, b.y, b.width, b.height);
        }
    }
    layout.regions.resize(r.count(kWireMostItems, kLeastRegion));
    for (PageRegion& region : layout.regions) {
        region.box = r.box();
        region.depth = r.inRange(0, kWireFarthest);
        region.link = r.index(layout.links.size(), true);
        region.form = r.index(layout.forms.size(), true);
        // A field index is read only for a region that names a form, and it must fit that form's
        // fields. Otherwise index(0, true) accepts only -1.
        region.field = region.form >= 0 ? r.index(layout.forms[size_t(region.form)].fields.size(), false)
                                        : r.index(0, true);
        if ((region.link >= 0) == (region.form >= 0)) r.fail(); // a link or a control, not both
    }
    // This one check catches any fault along the way as well as bytes left over.
    if (!r.atEnd()) return std::nullopt;
    return layout;
}

} // namespace

// Writes the fields in the order decodeRequest reads them.
std::string encodeRequest(const WebPageRequest& request) {
    Writer w;
    w.mark(kRequestMark);
    w.text(request.markup);
    w.text(request.url);
    w.i32(request.width);
    w.i32(request.viewportHeight);
    w.f64(request.scale);
    w.count(request.pictures.size());
    for (const PictureSize& picture : request.pictures) {
        w.text(picture.url);
        w.i32(picture.width);
        w.i32(picture.height);
    }
    return w.take();
}

std::optional<WebPageRequest> decodeRequest(std::string_view bytes) {
    Reader r(bytes);
    WebPageRequest request;
    // The mark's result is not tested here: a wrong mark leaves the reader failed, and atEnd below
    // rejects the request.
    r.mark(kRequestMark);
    request.markup = r.bytes(kWireMostMarkup);
    request.url = r.bytes();
    // Width and viewport height must be at least 1. readLayout, by contrast, allows a page size of
    // 0.
    request.width = r.inRange(1, kWireFarthest);
    request.viewportHeight = r.inRange(1, kWireFarthest);
    request.scale = r.f64();
    // The scale must be above 0 and at most 16. A non-finite scale has already failed in f64.
    if (!(request.scale > 0.0 && request.scale <= 16.0)) r.fail();
    // Each picture takes at least its address length plus a width and a height, 4 + 8 bytes.
    request.pictures.resize(r.count(kWireMostEntries, kLeastText + 8));
    for (PictureSize& picture : request.pictures) {
        picture.url = r.bytes();
        picture.width = r.inRange(0, kWireFarthest);
        picture.height = r.inRange(0, kWireFarthest);
    }
    if (!r.atEnd()) return std::nullopt;
    return request;
}

std::string encodeAnswer(const WebPageAnswer& answer) {
    Writer w;
    w.mark(kAnswerMark);
    // A refusal is one kind byte and one code byte. Any code is written, but decodeAnswer accepts
    // only the engine's own reasons.
    if (const auto* refusal = std::get_if<WebPageRefusal>(&answer)) {
        w.u8(uint8_t(AnswerKind::Refusal));
        w.u8(uint8_t(*refusal));
    } else {
        w.u8(uint8_t(AnswerKind::Layout));
        writeLayout(w, std::get<WebPageLayout>(answer));
    }
    return w.take();
}

std::optional<WebPageAnswer> decodeAnswer(std::string_view bytes) {
    Reader r(bytes);
    if (!r.mark(kAnswerMark)) return std::nullopt;
    switch (AnswerKind(r.u8())) {
    case AnswerKind::Refusal: {
        const unsigned code = r.u8();
        // Nothing may follow the code byte.
        if (!isEngineRefusal(code) || !r.atEnd()) return std::nullopt;
        return WebPageAnswer{WebPageRefusal(code)};
    }
    case AnswerKind::Layout:
        if (auto layout = readLayout(r)) return WebPageAnswer{std::move(*layout)};
        return std::nullopt;
    // An unknown kind byte, or one read after a failed mark, gives nothing.
    default:
        return std::nullopt;
    }
}

} // namespace plat
