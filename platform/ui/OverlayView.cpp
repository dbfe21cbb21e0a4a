#include "platform/ui/OverlayView.h"

#include "platform/foundation/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/OverlayParts.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace plat {

namespace {

// Overlays shown while no window is key: held here until dismissed.
std::vector<std::shared_ptr<View>>& offscreen() {
    static std::vector<std::shared_ptr<View>> overlays;
    return overlays;
}

} // namespace

int OverlayView::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    return numberOfButtons() - 1;
}

std::string OverlayView::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttonTitles_[static_cast<size_t>(index)]
                                                   : std::string();
}

Button* OverlayView::buttonAtIndex(int index) const {
    if (!visible_ || index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

void OverlayView::clearSubviews() {
    while (!subviews().empty())
        subviews().back()->removeFromSuperview();
    buttons_.assign(buttonTitles_.size(), nullptr);
}

void OverlayView::addButton(View& parent, int index, const Rect& frame, bool cancel, bool destructive) {
    const auto role = cancel        ? overlay::ButtonRole::Cancel
                      : destructive ? overlay::ButtonRole::Destructive
                                    : overlay::ButtonRole::Plain;
    std::weak_ptr<View> self = weak_from_this();
    auto button = overlay::makeButton(buttonTitles_[static_cast<size_t>(index)], role, frame, [self, index] {
        if (auto overlay = std::static_pointer_cast<OverlayView>(self.lock())) overlay->pressed(index);
    });
    buttons_[static_cast<size_t>(index)] = button.get();
    parent.addSubview(std::move(button));
}

void OverlayView::present(Window* window) {
    if (visible_) return;
    if (!window) window = Application::sharedApplication().keyWindow();
    clearSubviews();
    build(window ? window->bounds() : Device::screenBounds());
    visible_ = true;
    if (window) {
        window->presentOverlay(shared_from_this(), overlayLevel());
    } else {
        setFrame(Device::screenBounds());
        offscreen().push_back(shared_from_this());
    }
}

OverlayLevel OverlayView::overlayLevel() const {
    return OverlayLevel::Sheet;
}

void OverlayView::pressed(int index) {
    auto keep = shared_from_this();
    if (!visible_) return;
    clicked(index);
    dismissWithClickedButtonIndex(index, true);
}

void OverlayView::dismissWithClickedButtonIndex(int buttonIndex, bool) {
    if (!visible_) return;
    auto keep = shared_from_this();
    willDismiss(buttonIndex);
    visible_ = false;
    if (Window* shownIn = window()) shownIn->dismissOverlay(this);
    std::erase(offscreen(), keep);
    buttons_.clear();
    didDismiss(buttonIndex);
}

} // namespace plat
