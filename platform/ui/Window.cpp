/*
 * Keeps a window's subviews in two bands: content views below and overlays above, with overlays
 * ordered by level. Construction registers the window with the shared application and destruction
 * forgets it, and key-window state lives there too. Content insertion clamps its index to the
 * first overlay's position. presentOverlay prunes stale records from overlays_, then inserts
 * before the first shown overlay of a higher level. A view counts as an overlay only while it has
 * a record in overlays_ and is still a subview of this window.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

#include <algorithm>

namespace plat {

Window::Window(const Rect& frame) : View(frame) {
    Application::sharedApplication().addWindow(this);
}

Window::~Window() {
    Application::sharedApplication().forgetWindow(this);
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    Application::sharedApplication().setKeyWindow(this);
}

bool Window::isKeyWindow() const {
    return Application::sharedApplication().keyWindow() == this;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    // The same controller, or null replacing null, returns here, so the current root view is not
    // removed and added again.
    if (controller == rootViewController_) return;
    // The old view is read through viewIfLoaded, not view(), and only when isViewLoaded is true.
    if (rootViewController_ && rootViewController_->isViewLoaded())
        rootViewController_->viewIfLoaded()->removeFromSuperview();
    rootViewController_ = std::move(controller);
    if (!rootViewController_) return;
    auto view = rootViewController_->view();
    view->setFrame(bounds());
    // Index 0 puts the root view behind every other content view; insertContentView still clamps
    // it below any overlay.
    insertContentView(std::move(view), 0);
}

size_t Window::firstOverlayIndex() const {
    const auto& views = subviews();
    for (size_t i = 0; i < views.size(); ++i)
        if (isOverlay(views[i].get())) return i;
    return views.size();
}

void Window::addContentView(std::shared_ptr<View> view) {
    insertSubview(std::move(view), firstOverlayIndex());
}

void Window::insertContentView(std::shared_ptr<View> view, size_t index) {
    // With 3 content views and an overlay at index 3, a requested index of 10 becomes 3, so
    // content never lands in front of an overlay.
    insertSubview(std::move(view), std::min(index, firstOverlayIndex()));
}

void Window::presentOverlay(std::shared_ptr<View> overlay, OverlayLevel level) {
    // Forget overlays that left the window some other way.
    std::erase_if(overlays_, [this](const Overlay& o) {
        auto view = o.view.lock();
        return !view || view->superview() != this;
    });
    // On top of its own level, below the first overlay of a higher one.
    const auto& views = subviews();
    // For subviews [content, sheet, alert] and a new Sheet, the alert at index 2 is the first
    // higher level, so the new sheet goes at 2: above the older sheet and below the alert.
    size_t index = views.size();
    for (size_t i = 0; i < views.size(); ++i)
        if (const auto shown = overlayLevel(views[i].get()); shown && *shown > level) {
            index = i;
            break;
        }
    overlay->setFrame(bounds());
    // The record holds only a weak_ptr, so the subview list alone keeps the overlay alive.
    overlays_.push_back({overlay, level});
    insertSubview(std::move(overlay), index);
}

void Window::dismissOverlay(const View* overlay) {
    // A view that is not a shown overlay, such as a content view, is left in place.
    if (!isOverlay(overlay)) return;
    std::erase_if(overlays_, [overlay](const Overlay& o) { return o.view.lock().get() == overlay; });
    const_cast<View*>(overlay)->removeFromSuperview();
}

std::optional<OverlayLevel> Window::overlayLevel(const View* view) const {
    // A view that left this window some other way stops counting here even while its record
    // remains.
    if (!view || view->superview() != this) return std::nullopt;
    for (const Overlay& o : overlays_)
        if (o.view.lock().get() == view) return o.level;
    return std::nullopt;
}

bool Window::isOverlay(const View* view) const {
    return overlayLevel(view).has_value();
}

} // namespace plat
