#pragma once
// What the web view needs from a page engine: one parsed HTML page that lays itself out
// at a width, draws itself, says what is under a point and which forms it holds. The
// engine lives in a backend (platform/ui/backends/litehtml); the front end or a test
// installs it, and without one the web view shows nothing.
//
// Gives: layout in points (one CSS pixel is one point), drawing at any scale, links and
// form controls with absolute URLs (resolved against the page's address or its <base>),
// the page's title, and the pictures the page wants (which the web view fetches and hands
// back). Leaves out: scripts, frames, external style sheets, fonts other than the
// renderer's two faces, text selection.
#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {

// One control of a form, in document order.
struct WebFormField {
    std::string type; // lower case: "text", "password", "hidden", "submit", ...
    std::string name;
    std::string value; // the value the page gave it
    Rect frame;        // in page coordinates, after layout
};

struct WebForm {
    std::string action;  // absolute URL
    std::string method;  // "GET" or "POST"
    std::string enctype; // "application/x-www-form-urlencoded" or "multipart/form-data"
    std::vector<WebFormField> fields;
};

// What a tap at a point of the page reaches.
struct WebHit {
    enum class Kind { None, Link, Submit, Field };
    Kind kind = Kind::None;
    std::string url; // Link: the absolute address
    int form = -1;   // Submit, Field: indices into forms()
    int field = -1;
};

class WebPage {
  public:
    virtual ~WebPage() = default;

    // Lays the page out `width` points wide and `viewportHeight` points tall, its words
    // measured at the scale it was last drawn at (1 before it is drawn).
    virtual void layout(double width, double viewportHeight) = 0;
    // The laid-out page's size in points.
    virtual Size contentSize() const = 0;
    virtual std::string title() const = 0;

    // Draws the page with its top-left corner at pixel (x, y) of `target`, the page's point
    // `scrollY` at the top, `scale` pixels per point, nothing outside `clip`. At a scale
    // other than the last, a laid-out page lays itself out again first (glyphs do not scale
    // exactly, so words measured at one size would run together drawn at another): its
    // content size and fields' frames may change.
    virtual void draw(Image& target, int x, int y, double scale, double scrollY, const PixelRect& clip,
                      double opacity) = 0;

    // `point` in page coordinates.
    virtual WebHit hitTest(Point point) = 0;
    virtual const std::vector<WebForm>& forms() const = 0;

    // Absolute addresses of the pictures the page shows, each once.
    virtual std::vector<std::string> imageURLs() const = 0;
    // A picture arrived; the caller lays the page out again.
    virtual void setImage(const std::string& url, ImageRef image) = 0;
};

// A page the engine will not lay out: nested too deeply, or too costly to lay out, for the
// engine to show it safely. what() says why, in words for the user.
class WebPageRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class WebPageEngine {
  public:
    virtual ~WebPageEngine() = default;
    // Parses `html` (UTF-8; anything, however broken), found at `url`. Throws
    // WebPageRefused, quickly, for a page it will not show.
    virtual std::unique_ptr<WebPage> createPage(const std::string& html, const std::string& url) = 0;
};

// The engine web views use; none until the front end (or a test) installs one. Not owned.
WebPageEngine* installedWebPageEngine();
void installWebPageEngine(WebPageEngine* engine);

} // namespace plat
