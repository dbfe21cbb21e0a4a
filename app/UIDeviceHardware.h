// The hardware model the application runs on, as the audio setup needs to know it.
#pragma once

#include <string>

class UIDeviceHardware {
  public:
    // The model identifier ("iPhone2,1", "iPod3,1", "x86_64", ...); "f" when the system
    // reported an empty identifier.
    static std::string platform();

    // The model code of platform() (plat::Device::modelCode): 1 to 4 the early iPhones,
    // 5 to 7 the early iPod touch models whose audio route needs help, 8 the iPod4,1, 9 the
    // simulator, 0 anything else.
    static int platformString();
};
