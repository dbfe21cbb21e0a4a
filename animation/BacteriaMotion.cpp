#include "animation/BacteriaMotion.h"

#include "platform/foundation/Device.h"

#include <cmath>

namespace bacteria {

int32_t characterSpeedCap() {
    return plat::Device::isTablet() ? 20 : 5;
}
int32_t pillSpeedCap() {
    return plat::Device::isTablet() ? 30 : 10;
}
int32_t characterThrowSpeed() {
    return plat::Device::isTablet() ? 40 : 10;
}
int32_t pillThrowSpeed() {
    return plat::Device::isTablet() ? 60 : 20;
}

} // namespace bacteria

float calcNewSpeed(float speed) {
    const double v = speed;
    if (std::fabs(v) < bacteria::kFriction) return 0.0f;
    return float(v > 0 ? v - bacteria::kFriction : v + bacteria::kFriction);
}

FloatPoint normalizeVector(FloatPoint vector, int32_t maxVal) {
    if (vector.x == 0.0f || vector.y == 0.0f) return vector;
    const float larger = std::max(std::fabs(vector.x), std::fabs(vector.y));
    const float factor = float(maxVal) / larger;
    if (factor == 0.0f) return vector;
    return FloatPoint{vector.x * factor, vector.y * factor};
}

float pointDistanceSquared(plat::Point a, plat::Point b) {
    const float dx = float(a.x - b.x);
    const float dy = float(a.y - b.y);
    return dx * dx + dy * dy;
}

std::optional<CollisionVelocities> collision2Ds(float x21, float y21, float vx1, float vy1, float vx2,
                                                float vy2) {
    const float vx21 = vx2 - vx1;
    const float vy21 = vy2 - vy1;
    if (vx21 * x21 + vy21 * y21 >= 0.0f) return std::nullopt; // not approaching
    // A body straight above the other: a tiny x-distance keeps the slope finite.
    const double fy21 = 1.0e-12 * std::fabs(double(y21));
    if (std::fabs(double(x21)) < fy21) x21 = float(x21 < 0.0f ? -fy21 : fy21);
    const float a = y21 / x21;
    const float dv = -2.0f * (vx21 + a * vy21) / ((1.0f + a * a) * 2.0f);
    return CollisionVelocities{vx2 + dv, vy2 + a * dv, vx1 - dv, vy1 - a * dv};
}

FloatPoint applyTilt(FloatPoint speed, FloatPoint acceleration, bool tablet,
                     plat::DeviceOrientation deviceOrientation, plat::InterfaceOrientation statusBar) {
    double sx = 0.0, sy = 0.0; // signs of x and y
    if (!tablet) {
        sx = 1.0, sy = -1.0;
    } else {
        switch (deviceOrientation) {
        case plat::DeviceOrientation::PortraitUpsideDown:
            sx = 1.0, sy = 1.0;
            break;
        case plat::DeviceOrientation::Portrait:
            sx = 1.0, sy = -1.0;
            break;
        case plat::DeviceOrientation::LandscapeLeft:
        case plat::DeviceOrientation::LandscapeRight:
            if (statusBar == plat::InterfaceOrientation::Portrait)
                sx = 1.0, sy = -1.0;
            else
                sx = -1.0, sy = -1.0;
            break;
        default:
            return speed; // unknown, face up, face down
        }
    }
    return FloatPoint{float(double(speed.x) + bacteria::kTiltFactor * sx * double(acceleration.x)),
                      float(double(speed.y) + bacteria::kTiltFactor * sy * double(acceleration.y))};
}
