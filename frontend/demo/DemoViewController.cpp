#include "frontend/demo/DemoViewController.h"

#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"

#include <algorithm>
#include <cmath>

namespace frontend {

namespace {

// Points the square rolls per accelerometer sample at a tilt of 1 g.
constexpr double kRollPerSample = 25.0;
// A tap on the background that moved less than this still counts as a tap.
constexpr double kTapSlop = 10.0;

} // namespace

DemoViewController::DemoViewController() : ViewController("DemoViewController") {}

DemoViewController::~DemoViewController() {
    auto& accelerometer = plat::Accelerometer::sharedAccelerometer();
    if (accelerometer.delegate() == this) accelerometer.setDelegate(nullptr);
}

void DemoViewController::bindInterface(plat::InterfaceBindings& bindings) {
    bindings.outlet("redSquare", &redSquare_);
    bindings.outlet("statusLabel", &statusLabel_);
    bindings.outlet("tapButton", &tapButton_);
    bindings.outlet("progress", &progress_);
    bindings.action("buttonTapped", [this] { buttonTapped(); });
}

void DemoViewController::viewDidLoad() {
    nameField_ = std::make_shared<plat::TextField>(plat::Rect(20, 80, 280, 31));
    nameField_->setBorderStyle(plat::TextBorderStyle::RoundedRect);
    nameField_->setPlaceholder("Type your name");
    nameField_->setDelegate(this);
    view()->addSubview(nameField_);
    plat::Accelerometer::sharedAccelerometer().setDelegate(this);
}

void DemoViewController::viewDidUnload() {
    plat::Accelerometer::sharedAccelerometer().setDelegate(nullptr);
    redSquare_.reset();
    statusLabel_.reset();
    tapButton_.reset();
    progress_.reset();
    nameField_.reset();
    dragging_ = nullptr;
    backgroundTouches_.clear();
}

void DemoViewController::showStatus(const std::string& text) {
    if (statusLabel_) statusLabel_->setText(text);
}

void DemoViewController::buttonTapped() {
    ++taps_;
    showStatus(taps_ == 1 ? "Tapped once" : "Tapped " + std::to_string(taps_) + " times");
    progress_->setProgress(float(taps_ % 10) / 10.0f);
}

void DemoViewController::moveSquareTo(plat::Point centre) {
    const plat::Rect area = view()->bounds();
    centre.x = std::clamp(centre.x, area.minX(), area.maxX());
    centre.y = std::clamp(centre.y, area.minY(), area.maxY());
    redSquare_->setCenter(centre);
}

void DemoViewController::touchesBegan(const plat::TouchSet& touches, const plat::Event&) {
    for (const plat::Touch* touch : touches) {
        if (!dragging_ && touch->view() == redSquare_.get()) dragging_ = touch;
        if (touch->view() == view().get()) backgroundTouches_[touch] = touch->locationInView(view().get());
    }
}

void DemoViewController::touchesMoved(const plat::TouchSet& touches, const plat::Event&) {
    for (const plat::Touch* touch : touches) {
        if (touch != dragging_) continue;
        const plat::Point now = touch->locationInView(view().get());
        const plat::Point before = touch->previousLocationInView(view().get());
        const plat::Point centre = redSquare_->center();
        moveSquareTo({centre.x + now.x - before.x, centre.y + now.y - before.y});
    }
}

void DemoViewController::touchesEnded(const plat::TouchSet& touches, const plat::Event&) {
    for (const plat::Touch* touch : touches) {
        if (touch == dragging_) {
            dragging_ = nullptr;
            continue;
        }
        const auto began = backgroundTouches_.find(touch);
        if (began == backgroundTouches_.end()) continue;
        const plat::Point start = began->second;
        backgroundTouches_.erase(began);
        if (nameField_->isEditing()) nameField_->resignFirstResponder();
        // A tap on the background (not a drag across it) sends the square there.
        const plat::Point at = touch->locationInView(view().get());
        if (std::hypot(at.x - start.x, at.y - start.y) > kTapSlop) continue;
        plat::ViewAnimation::animate(0.3, [&] { moveSquareTo(at); });
    }
}

void DemoViewController::touchesCancelled(const plat::TouchSet& touches, const plat::Event&) {
    for (const plat::Touch* touch : touches) {
        if (touch == dragging_) dragging_ = nullptr;
        backgroundTouches_.erase(touch);
    }
}

void DemoViewController::accelerometer(plat::Accelerometer&, const plat::Acceleration& a) {
    if (!redSquare_ || (a.x == 0.0 && a.y == 0.0)) return;
    const plat::Point centre = redSquare_->center();
    // Screen y grows downwards; the device's y axis points up.
    moveSquareTo({centre.x + a.x * kRollPerSample, centre.y - a.y * kRollPerSample});
}

bool DemoViewController::textFieldShouldReturn(plat::TextField& field) {
    showStatus(field.text().empty() ? "Tap the button" : "Hello, " + field.text());
    field.resignFirstResponder();
    return true;
}

} // namespace frontend
