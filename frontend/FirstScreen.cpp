#include "frontend/FirstScreen.h"

#include "app/MumbletAppDelegate.h"

namespace frontend {

std::unique_ptr<plat::ApplicationDelegate> makeApplicationDelegate() {
    return std::make_unique<MumbletAppDelegate>();
}

} // namespace frontend
