#pragma once
// Device and interface orientations. The desktop is always upright: the device reports
// portrait and so does the status bar.
namespace plat {

enum class DeviceOrientation {
    Unknown,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    FaceUp,
    FaceDown
};

enum class InterfaceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

inline DeviceOrientation currentDeviceOrientation() {
    return DeviceOrientation::Portrait;
}

} // namespace plat
