#pragma once
// The offscreen renderer: draws a view tree into a CPU image, for headless runs,
// screenshots and the desktop window (which shows the image as one texture).
//
// Gives: background colours; images placed by content mode (scaled bilinearly, scaled
// copies kept while they stay on screen); alpha multiplied down the tree; clipping to
// bounds; labels and text fields (placeholder, secure bullets, border styles, a caret
// while editing) with wrapped, aligned, tail-truncated text; text views with every line of
// their text, scrolled by their offset, a line the bottom edge would cut left out; buttons
// (background image, image, title for the current state; rounded-rectangle buttons with a
// border and a blue highlight); progress views; table-cell separators and accessories;
// alerts and action sheets (ordinary views in the window's overlay layer); view
// animations followed when given the time; the network activity spinner in the key
// window's top-right corner while the application shows it and its status bar; views
// that draw their own content (OwnContent: web pages, spinners); the time at which the
// picture, drawn again, changes with the clock alone (while a spinner on it turns).
// Pixels per point may be any scale (the window draws at its pixel size); at every scale
// text breaks into the lines it was measured in at one pixel a point
// (RenderedTextMeasurer), its glyphs scaled, a size smaller where a font's whole pixels
// would make it wider or taller than measured. Text comes from a TextRasterizer; without
// one, text is left out.
// Leaves out: rounded corners, shadows, gradients and the platform's control artwork,
// transitions (flips, curls: the view simply shows its end state), anti-aliased edges
// of views at fractional positions. One renderer per thread.
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/render/TextRasterizer.h"

#include <memory>
#include <optional>

namespace plat {

struct RenderResult {
    // A view animation is still under way: draw again soon to show its movement.
    bool animating = false;
    // The earliest time on the program's clock after which something drawn comes out
    // different by itself (a spinner's next step): draw again then. None when only changes
    // to the views and their animations change the picture.
    std::optional<double> nextChangeOnItsOwn;
};

class SoftwareRenderer {
  public:
    explicit SoftwareRenderer(std::shared_ptr<TextRasterizer> text);
    ~SoftwareRenderer();
    SoftwareRenderer(const SoftwareRenderer&) = delete;
    SoftwareRenderer& operator=(const SoftwareRenderer&) = delete;

    // Draws `root`'s tree into `target` over black, the root's top-left corner at the
    // image's, `scale` pixels per point. With `now`, frames and alphas follow view
    // animations at that time.
    RenderResult render(const View& root, Image& target, double scale = 1.0,
                        std::optional<double> now = std::nullopt);
    // The same into a new image the root's size times scale.
    Image renderImage(const View& root, double scale = 1.0, std::optional<double> now = std::nullopt);

    // Whether drawing `root` shows the network activity spinner (which turns while it shows).
    static bool showsNetworkActivity(const View& root);

  private:
    class Painter;
    struct Caches;
    std::shared_ptr<TextRasterizer> text_;
    std::unique_ptr<Caches> caches_;
};

} // namespace plat
