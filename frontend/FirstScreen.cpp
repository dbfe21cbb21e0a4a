#include "frontend/FirstScreen.h"

#include "frontend/demo/DemoAppDelegate.h"

namespace frontend {

// The demo screen stands in until the application's own delegate exists.
std::unique_ptr<plat::ApplicationDelegate> makeApplicationDelegate() {
    return std::make_unique<DemoAppDelegate>();
}

} // namespace frontend
