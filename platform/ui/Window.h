#pragma once
// The window: the root of the view tree that a front end shows, feeds touches into (through
// the Application) and that a renderer draws.
//
// Gives: a full-screen root view (the device's screen size unless told otherwise), the key
// window, a root view controller whose view fills the window, and an overlay layer for
// alerts and action sheets that stays in front of everything added later. Alerts stay in
// front of action sheets, as in the phone's alert window: a sheet shown while an alert is
// up goes in behind it, so no alert is ever covered by what comes after it.
// Leaves out: window levels, several screens, rotation of the window's content.
#include "platform/foundation/Device.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace plat {

class ViewController;

// How far in front an overlay stays: each level in front of the one before it.
enum class OverlayLevel { Sheet, Alert };

class Window : public View {
  public:
    explicit Window(const Rect& frame = Device::screenBounds());
    ~Window() override;

    // Makes this the window that receives touches and keyboard text.
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    // Shows the controller's view filling the window (replacing the previous root's view).
    void setRootViewController(std::shared_ptr<ViewController> controller);
    const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }

    // Adds `view` in front of every ordinary view but behind alerts and action sheets.
    void addContentView(std::shared_ptr<View> view);
    void insertContentView(std::shared_ptr<View> view, size_t index);
    // Alerts and action sheets: in front of everything, removed by dismissOverlay. A new
    // overlay goes on top of those of its level and below those of a higher level.
    void presentOverlay(std::shared_ptr<View> overlay, OverlayLevel level = OverlayLevel::Sheet);
    void dismissOverlay(const View* overlay);
    bool isOverlay(const View* view) const;

    Responder* nextResponder() const override { return nullptr; }

  private:
    size_t firstOverlayIndex() const;
    // The overlay's level, when `view` is a shown overlay.
    std::optional<OverlayLevel> overlayLevel(const View* view) const;

    struct Overlay {
        std::weak_ptr<View> view;
        OverlayLevel level;
    };
    std::shared_ptr<ViewController> rootViewController_;
    std::vector<Overlay> overlays_;
};

} // namespace plat
