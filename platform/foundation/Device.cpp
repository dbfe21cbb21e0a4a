#include "platform/foundation/Device.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sys/utsname.h>

namespace plat {

namespace {

std::atomic<bool> tabletLayout{false};
std::mutex modelMutex;
std::optional<std::string> modelOverride;

} // namespace

UserInterfaceIdiom Device::userInterfaceIdiom() {
    return tabletLayout.load() ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone;
}

void Device::setTablet(bool tablet) {
    tabletLayout.store(tablet);
}

Size Device::screenSize() {
    return isTablet() ? Size{768.0, 1024.0} : Size{320.0, 480.0};
}

std::string Device::modelIdentifier() {
    {
        std::lock_guard lock(modelMutex);
        if (modelOverride) return *modelOverride;
    }
    if (const char* fromEnvironment = std::getenv("JIBBERLOO_MODEL")) return fromEnvironment;
    struct utsname names;
    if (::uname(&names) != 0) return "";
    return names.machine;
}

void Device::setModelOverride(std::string model) {
    std::lock_guard lock(modelMutex);
    modelOverride = std::move(model);
}

void Device::clearModelOverride() {
    std::lock_guard lock(modelMutex);
    modelOverride.reset();
}

} // namespace plat
