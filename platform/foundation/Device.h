// The device the application believes it runs on.
//
// Gives: the user-interface idiom (phone unless the tablet layout was chosen), the screen
// size in points (320x480 phone, 768x1024 tablet) at scale 1, and the hardware model
// identifier: the machine name from uname() unless overridden by setModelOverride() or the
// JIBBERLOO_MODEL environment variable (in that order). An override of "" stands for a
// system whose model query reported a size of zero. The system version is the kernel
// release uname() reports.
//
// Leaves out: orientation, battery, proximity, system name, the device name,
// multitasking support. All functions are safe to call from any thread.
#pragma once

#include "platform/foundation/Geometry.h"

#include <string>
#include <string_view>

namespace plat {

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

class Device {
  public:
    Device() = delete;

    static UserInterfaceIdiom userInterfaceIdiom();
    static void setTablet(bool tablet);
    static bool isTablet() { return userInterfaceIdiom() == UserInterfaceIdiom::Pad; }

    static Size screenSize();
    static Rect screenBounds() { return Rect(Point{}, screenSize()); }
    static double screenScale() { return 1.0; }

    static std::string modelIdentifier();
    // The model code of a hardware identifier: iPhone1,1 -> 1, iPhone1,2 -> 2, iPhone2,1 -> 3,
    // iPhone3,1 -> 4, iPod1,1 -> 5, iPod2,1 -> 6, iPod3,1 -> 7, iPod4,1 -> 8, i386 (the
    // simulator) -> 9, anything else -> 0. Codes 5 to 7 are the early iPod touch models,
    // whose audio route needs help.
    static int modelCode(std::string_view identifier);
    static void setModelOverride(std::string model);
    static void clearModelOverride();

    static std::string systemVersion();
};

} // namespace plat
