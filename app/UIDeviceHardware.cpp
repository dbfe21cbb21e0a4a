#include "app/UIDeviceHardware.h"

#include "platform/foundation/Device.h"

#include <array>
#include <string_view>
#include <utility>

std::string UIDeviceHardware::platform() {
    std::string model = plat::Device::modelIdentifier();
    if (model.empty()) return "f";
    return model;
}

int UIDeviceHardware::platformString() {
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
    std::string model = platform();
    for (const auto& [name, code] : codes)
        if (model == name) return code;
    return 0;
}
