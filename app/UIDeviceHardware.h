// The hardware model the application runs on, as the audio setup needs to know it.
#pragma once

#include <string>

class UIDeviceHardware {
  public:
    // The model identifier ("iPhone2,1", "iPod3,1", "x86_64", ...); "f" when the system
    // reported an empty identifier.
    static std::string platform();

    // The model code of platform(): iPhone1,1 -> 1, iPhone1,2 -> 2, iPhone2,1 -> 3,
    // iPhone3,1 -> 4, iPod1,1 -> 5, iPod2,1 -> 6, iPod3,1 -> 7, iPod4,1 -> 8,
    // i386 (the simulator) -> 9, anything else -> 0. Codes 5 to 7 are the early iPod touch
    // models whose audio session is set up differently.
    static int platformString();
};
