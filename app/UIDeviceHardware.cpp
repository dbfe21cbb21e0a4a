#include "app/UIDeviceHardware.h"

#include "platform/foundation/Device.h"

std::string UIDeviceHardware::platform() {
    std::string model = plat::Device::modelIdentifier();
    if (model.empty()) return "f";
    return model;
}

int UIDeviceHardware::platformString() {
    return plat::Device::modelCode(platform());
}
