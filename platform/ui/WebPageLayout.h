#pragma once
// A web page laid out, as the page engine hands it to the web view: what to draw (a
// display list), where links and form controls are, the forms, the pictures it shows, its
// size and title; and what the engine is asked for a layout. The engine works in a process
// of its own (WebPage.h), so these are plain values that travel over a pipe
// (WebPageWire.h); the web view draws, scrolls and hit-tests from them alone.
//
// Page coordinates are points (one CSS pixel is one point) from the page's top-left
// corner, whole numbers as the engine lays them out.
#include "platform/foundation/Geometry.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace plat {

struct PageBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PageBox&) const = default;
};

// Straight (not premultiplied) red, green, blue and alpha.
struct PageColour {
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const PageColour&) const = default;
};

// Words in one face and colour where the engine placed them; `ascent` (points below the
// box's top) is where the baseline lies, from which underlines and strike-throughs hang.
struct PageText {
    PageBox box;
    std::string text;
    int size = 16; // points
    bool bold = false;
    bool rightToLeft = false; // its letters read from the right
    bool underline = false;
    bool lineThrough = false;
    int ascent = 0;
    PageColour colour;
    bool operator==(const PageText&) const = default;
};

// A filled rectangle (a list's marker).
struct PageFill {
    PageBox box;
    PageColour colour;
    bool operator==(const PageFill&) const = default;
};

// A box's border: the width of each side in points (0: none) and its colour; top, right,
// bottom, left.
struct PageBorders {
    PageBox box;
    std::array<int, 4> widths{};
    std::array<PageColour, 4> colours{};
    bool operator==(const PageBorders&) const = default;
};

// A box's background: its colour, then optionally a picture placed at `tile` (the first
// copy's place and size), repeated across or down; a picture that has not come shows its
// description (`alt`) instead, if it has one.
struct PageBackground {
    PageBox box;
    PageColour colour;
    int picture = -1; // index into WebPageLayout::pictures; -1: none
    PageBox tile;
    bool repeatX = false;
    bool repeatY = false;
    std::string alt;
    bool altRightToLeft = false;
    bool operator==(const PageBackground&) const = default;
};

// The mark of a checked box (a tick) or radio button (a dot), centred in `box`.
struct PageCheckMark {
    PageBox box;
    bool radio = false;
    bool operator==(const PageCheckMark&) const = default;
};

struct PageItem {
    int clip = -1; // index into WebPageLayout::clips; -1: only the view clips it
    std::variant<PageText, PageFill, PageBorders, PageBackground, PageCheckMark> what;
    bool operator==(const PageItem&) const = default;
};

// One control of a form, in document order.
struct WebFormField {
    std::string type; // lower case: "text", "password", "hidden", "submit", ...
    std::string name;
    std::string value; // the value the page gave it
    Rect frame;        // in page coordinates
    bool operator==(const WebFormField&) const = default;
};

struct WebForm {
    std::string action;  // absolute URL
    std::string method;  // "GET" or "POST"
    std::string enctype; // "application/x-www-form-urlencoded" or "multipart/form-data"
    std::vector<WebFormField> fields;
    bool operator==(const WebForm&) const = default;
};

// Where a tap reaches a link or a form control: the deepest element under the point wins,
// then the later one.
struct PageRegion {
    PageBox box;
    int depth = 0; // of the element in the page's tree
    int link = -1; // index into WebPageLayout::links; or
    int form = -1, field = -1;
    bool operator==(const PageRegion&) const = default;
};

// What a tap at a point of the page reaches.
struct WebHit {
    enum class Kind { None, Link, Submit, Field };
    Kind kind = Kind::None;
    std::string url; // Link: the absolute address
    int form = -1;   // Submit, Field: indices into forms
    int field = -1;
};

struct WebPageLayout {
    std::string title;
    int width = 0, height = 0;         // the page's size
    std::vector<std::string> pictures; // absolute addresses, each once, in the page's order
    std::vector<PageBox> clips;        // boxes that hide what overflows them, met with each other
    std::vector<PageItem> items;       // in the order they are drawn
    std::vector<std::string> links;    // absolute addresses
    std::vector<PageRegion> regions;
    std::vector<WebForm> forms;
    bool operator==(const WebPageLayout&) const = default;

    Size contentSize() const { return Size{double(width), double(height)}; }
    WebHit hitTest(Point point) const;
};

// A picture that has come, by its address, and its size in pixels.
struct PictureSize {
    std::string url;
    int width = 0, height = 0;
    bool operator==(const PictureSize&) const = default;
};

// What the engine lays out: `markup` (UTF-8, however broken) found at `url`, `width` points
// wide in a view `viewportHeight` points tall, its words measured at `scale` pixels a point
// (glyph widths round to whole pixels at each size), with the pictures that have come.
struct WebPageRequest {
    std::string markup;
    std::string url;
    int width = 320;
    int viewportHeight = 480;
    double scale = 1.0;
    std::vector<PictureSize> pictures;
    bool operator==(const WebPageRequest&) const = default;
};

// Why a page is not shown. The engine's own reasons come first; the rest are the web
// view's, about the process that laid the page out.
enum class WebPageRefusal : uint8_t {
    TooDeep,
    TooManyTables,
    TooManyElements,
    TooManyCells,
    TooManyAttributes,
    TooManyElementAttributes,
    TooCostlyStyles,
    TooLong,       // past its processor time or the clock
    TooMuchMemory, // past its memory, or an answer too large to take
    NotLaidOut,    // the process crashed or answered something malformed
};

// In words for the user.
const char* refusalText(WebPageRefusal refusal);

// Thrown by the engine for a page it will not lay out; what() says why, in words for the user.
class WebPageRefused : public std::runtime_error {
  public:
    explicit WebPageRefused(WebPageRefusal refusal)
        : std::runtime_error(refusalText(refusal)), refusal_(refusal) {}
    WebPageRefusal refusal() const { return refusal_; }

  private:
    WebPageRefusal refusal_;
};

} // namespace plat
