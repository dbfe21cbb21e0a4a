#include "frontend/demo/DemoAppDelegate.h"

namespace frontend {

bool DemoAppDelegate::applicationDidFinishLaunching(plat::Application&) {
    window_ = std::make_shared<plat::Window>();
    controller_ = std::make_shared<DemoViewController>();
    window_->setRootViewController(controller_); // loads the interface file: throws if it is bad
    window_->makeKeyAndVisible();
    return true;
}

void DemoAppDelegate::applicationWillResignActive(plat::Application&) {
    controller_->showStatus("Paused");
}

void DemoAppDelegate::applicationDidBecomeActive(plat::Application&) {
    // Launching ends by becoming active; only a return from a pause is news.
    if (launched_) controller_->showStatus("Welcome back");
    launched_ = true;
}

void DemoAppDelegate::applicationDidReceiveMemoryWarning(plat::Application&) {
    controller_->showStatus("Memory warning");
}

} // namespace frontend
