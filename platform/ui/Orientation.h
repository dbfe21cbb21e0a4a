#pragma once
// Device and interface orientations.
//
// Gives: the device orientation a phone derives from its accelerometer (the side gravity
// pulls on most, with some hysteresis; face up when the screen points up), kept by the
// shared accelerometer (Accelerometer.h), which posts kDeviceOrientationDidChangeNotification
// when it changes. Leaves out: rotating the interface. The status bar and every view
// controller stay portrait whichever way the device is held.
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

// How much harder, in g, gravity must pull along another side of the device before the
// orientation changes: a device held near the diagonal does not flicker between two.
inline constexpr double kOrientationHysteresis = 0.15;
// A reading whose strongest pull is weaker than this (free fall, shaking) changes nothing.
inline constexpr double kOrientationMinimumPull = 0.4;

// The orientation of a device measuring (x, y, z) in g (x to the right of the screen, y to
// its top, z out of it: flat on a table, face up, reads (0, 0, -1)) that reported
// `previous` before.
DeviceOrientation deviceOrientationFor(double x, double y, double z, DeviceOrientation previous);

// What the device reports now: the shared accelerometer's orientation.
DeviceOrientation currentDeviceOrientation();

} // namespace plat
