#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

#include <algorithm>

namespace plat {

Window::Window(const Rect& frame) : View(frame) {}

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
    if (controller == rootViewController_) return;
    if (rootViewController_ && rootViewController_->isViewLoaded())
        rootViewController_->viewIfLoaded()->removeFromSuperview();
    rootViewController_ = std::move(controller);
    if (!rootViewController_) return;
    auto view = rootViewController_->view();
    view->setFrame(bounds());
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
    insertSubview(std::move(view), std::min(index, firstOverlayIndex()));
}

void Window::presentOverlay(std::shared_ptr<View> overlay) {
    // Forget overlays that left the window some other way.
    std::erase_if(overlays_, [this](const std::weak_ptr<View>& o) {
        auto view = o.lock();
        return !view || view->superview() != this;
    });
    overlay->setFrame(bounds());
    overlays_.push_back(overlay);
    addSubview(std::move(overlay));
}

void Window::dismissOverlay(const View* overlay) {
    if (!isOverlay(overlay)) return;
    std::erase_if(overlays_, [overlay](const std::weak_ptr<View>& o) { return o.lock().get() == overlay; });
    const_cast<View*>(overlay)->removeFromSuperview();
}

bool Window::isOverlay(const View* view) const {
    if (!view || view->superview() != this) return false;
    return std::any_of(overlays_.begin(), overlays_.end(),
                       [view](const std::weak_ptr<View>& o) { return o.lock().get() == view; });
}

} // namespace plat
