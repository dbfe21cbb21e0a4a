// The numbers and the small vector routines behind the characters' gestures and motion:
// velocities are points per 0.1 s step, kept as two 32-bit floats.
#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/Orientation.h"

#include <cstddef>
#include <cstdint>
#include <optional>

struct FloatPoint {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const FloatPoint&) const = default;
};

namespace bacteria {

// Gestures.
inline constexpr size_t kTouchRecordsKept = 50;       // more are all cleared by the next touch-down
inline constexpr double kHitTestDelay = 0.2;          // touch-down to the tap test
inline constexpr double kMoveIgnoredFor = 0.07;       // moves this soon after touch-down are ignored
inline constexpr int32_t kTapRadiusSquared = 25;      // a finger within it has not moved
inline constexpr double kTickleAfterThrow = 1.0;      // a slow drag tickles this long after a throw
inline constexpr double kLaughEscalationWindow = 0.2; // a tickle this recent escalates a laugh

// Motion.
inline constexpr double kFriction = 0.1;      // per step and axis
inline constexpr float kWallKickBelow = 1.0f; // slower than this, a wall kicks the body away
inline constexpr double kTiltFactor = 0.3;
inline constexpr double kLaughSpreadAfter = 1.0;  // laughing longer than this spreads it
inline constexpr int32_t kLaughSpreadFactor = 10; // spread distance² = 10 × collision distance²

// Device-dependent values (the tablet's when the device is a tablet).
int32_t characterSpeedCap();   // 20 / 5
int32_t pillSpeedCap();        // 30 / 10
int32_t characterThrowSpeed(); // 40 / 10
int32_t pillThrowSpeed();      // 60 / 20

} // namespace bacteria

// Friction on one axis: a magnitude below 0.1 becomes 0, anything else moves 0.1 towards 0.
float calcNewSpeed(float speed);

// Scales both components so the larger magnitude becomes `maxVal`. A vector with a zero
// component, or a maximum of 0, comes back unchanged.
FloatPoint normalizeVector(FloatPoint vector, int32_t maxVal);

float pointDistanceSquared(plat::Point a, plat::Point b);

// Velocities after an elastic collision of two equal masses; (x21, y21) is body 2's position
// minus body 1's. Nothing when the bodies are not approaching each other.
struct CollisionVelocities {
    float vx2 = 0.0f, vy2 = 0.0f, vx1 = 0.0f, vy1 = 0.0f;
};
std::optional<CollisionVelocities> collision2Ds(float x21, float y21, float vx1, float vy1, float vx2,
                                                float vy2);

// The speed after one step's tilt from the accelerometer's x and y (in g). A phone tilts in
// portrait; a tablet follows its device orientation, and lying flat or in an unknown
// orientation it does not tilt.
FloatPoint applyTilt(FloatPoint speed, FloatPoint acceleration, bool tablet,
                     plat::DeviceOrientation deviceOrientation, plat::InterfaceOrientation statusBar);
