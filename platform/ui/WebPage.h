#pragma once
// What the web view needs from a page engine: a page laid out away from the main thread
// (WebPageLayout.h), and a painter that draws a layout. The engine lives in a backend
// (platform/ui/backends/pageworker lays pages out in a worker process that the kernel
// bounds, with platform/ui/backends/litehtml); the front end or a test installs it, and
// without one the web view shows nothing.
//
// Gives: layouts with links and form controls at absolute URLs (resolved against the
// page's address or its <base>), the page's title, the pictures the page wants (which the
// web view fetches and hands back as their sizes for the next layout); a refusal with its
// reason instead of a layout for a page the engine will not or cannot show; drawing at
// any scale, clipped to what the view shows. Leaves out: scripts, frames, external style
// sheets, fonts other than the renderer's faces, text selection.
#include "platform/graphics/Image.h"
#include "platform/ui/WebPageLayout.h"

#include <functional>
#include <memory>
#include <variant>

namespace plat {

// Draws layouts: keeps what it drew (words, scaled pictures) between frames, within bounds.
class WebPagePainter {
  public:
    virtual ~WebPagePainter() = default;
    // Draws `layout` with its top-left corner at pixel (x, y) of `target`, the page's point
    // `scrollY` at the top, `scale` pixels a point, nothing outside `clip`. `pictures[i]` is
    // layout.pictures[i] if it has come (else null or missing).
    virtual void draw(const WebPageLayout& layout, const std::vector<ImageRef>& pictures, Image& target,
                      int x, int y, double scale, double scrollY, const PixelRect& clip, double opacity) = 0;
    // The pictures changed: scaled copies of the old ones are dropped.
    virtual void forgetPictures() = 0;
};

// A layout under way; dropping it cancels the layout, and its answer never comes.
class WebPageLayoutJob {
  public:
    virtual ~WebPageLayoutJob() = default;
};

using WebPageLayoutOutcome = std::variant<std::shared_ptr<const WebPageLayout>, WebPageRefusal>;

class WebPageEngine {
  public:
    virtual ~WebPageEngine() = default;
    // Lays `request` out away from the main thread; `done` runs on the main run loop with
    // the layout or the reason there is none, unless the job was dropped first. A virtual
    // run loop's clock waits for it (as for a network exchange).
    virtual std::unique_ptr<WebPageLayoutJob> layOut(WebPageRequest request,
                                                     std::function<void(WebPageLayoutOutcome)> done) = 0;
    virtual std::unique_ptr<WebPagePainter> makePainter() = 0;
};

// The engine web views use; none until the front end (or a test) installs one. Not owned.
WebPageEngine* installedWebPageEngine();
void installWebPageEngine(WebPageEngine* engine);

} // namespace plat
