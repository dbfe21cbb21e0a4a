#include "platform/foundation/Device.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sys/utsname.h>
#include <utility>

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

int Device::modelCode(std::string_view identifier) {
    static constexpr std::array<std::pair<std::string_view, int>, 9> codes{{
        {"iPhone1,1", 1},
        {"iPhone1,2", 2},
        {"iPhone2,1", 3},
        {"iPhone3,1", 4},
        {"iPod1,1", 5},
        {"iPod2,1", 6},
        {"iPod3,1", 7},
        {"iPod4,1", 8},
        {"i386", 9},
    }};
    for (const auto& [name, code] : codes)
        if (identifier == name) return code;
    return 0;
}

void Device::setModelOverride(std::string model) {
    std::lock_guard lock(modelMutex);
    modelOverride = std::move(model);
}

void Device::clearModelOverride() {
    std::lock_guard lock(modelMutex);
    modelOverride.reset();
}

std::string Device::systemVersion() {
    struct utsname names;
    if (::uname(&names) != 0) return "";
    return names.release;
}

} // namespace plat
