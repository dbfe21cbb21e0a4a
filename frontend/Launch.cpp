#include "frontend/Launch.h"

#include "frontend/FirstScreen.h"
#include "platform/services/Analytics.h"

#include <stdexcept>

namespace frontend {

LaunchedApplication::LaunchedApplication() : delegate_(makeApplicationDelegate()) {
    application().setDelegate(delegate_.get());
    try {
        application().finishLaunching();
        if (!application().keyWindow()) throw std::runtime_error("the application made no window to show");
    } catch (...) {
        application().reset();
        throw;
    }
}

LaunchedApplication::~LaunchedApplication() {
    // Reached without an explicit terminate only while a failure is already on its way
    // out; that failure is the one to report.
    try {
        terminate();
    } catch (...) {
    }
    application().reset();
}

plat::Window& LaunchedApplication::window() const {
    plat::Window* window = application().keyWindow();
    if (!window) throw std::runtime_error("the application closed its window");
    return *window;
}

void LaunchedApplication::terminate() {
    if (terminated_) return;
    terminated_ = true;
    application().terminate();
    // Events still queued for the analytics service go now, while the network layer
    // is still whole; the session must not outlive the run.
    plat::Analytics::shared().endSession();
}

} // namespace frontend
