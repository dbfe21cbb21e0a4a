#pragma once
// The SDL2 renderer of the desktop window: the view tree drawn by the software renderer at
// the window's own pixel size, shown as one streaming texture, scaled to fit and centred
// on black. Drawing at the pixel size keeps text and images sharp at any window size;
// the software renderer keeps the scaled images and laid-out text between frames, which
// is what per-image textures would buy, with one upload per changed frame. A frame that
// comes out as the one shown is neither uploaded nor presented.
//
// Gives: a resizable window titled "Jibberloo", first sized to fit the desktop (at most
// twice the device's size), high-DPI aware; window positions and touch-screen positions
// turned into points. Leaves out: several windows, vsync pacing beyond SDL's own.
#include "frontend/desktop/ScreenFit.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/render/SoftwareRenderer.h"

#include <memory>
#include <optional>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace frontend {

class SdlScreen {
  public:
    // Needs SDL's video system started; throws std::runtime_error with SDL's reason.
    SdlScreen(plat::Size screen, std::shared_ptr<plat::TextRasterizer> text);
    ~SdlScreen();
    SdlScreen(const SdlScreen&) = delete;
    SdlScreen& operator=(const SdlScreen&) = delete;

    struct Drawn {
        plat::RenderResult render;
        bool presented = false; // false: the frame was the one the window shows already
    };
    // Draws `root` as it looks at time `now` and shows it, unless the window shows that very
    // frame already; `force` shows it anyway (the window's content was lost).
    Drawn draw(const plat::View& root, double now, bool force = false);

    // A position in window coordinates (mouse events), in points.
    plat::Point windowToPoints(double x, double y) const;
    // A position as a fraction of the window (touch events), in points.
    plat::Point fractionToPoints(double x, double y) const;

    uint32_t windowId() const;

  private:
    ScreenFit fitInWindow() const;

    plat::Size screen_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    plat::Image frame_{0, 0};
    plat::Image shown_{0, 0}; // the frame the window shows
    plat::SoftwareRenderer software_;
};

} // namespace frontend
