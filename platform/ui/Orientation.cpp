#include "platform/ui/Orientation.h"

#include <array>
#include <utility>

namespace plat {

DeviceOrientation deviceOrientationFor(double x, double y, double z, DeviceOrientation previous) {
    // How hard gravity pulls towards each side the device can rest on.
    const std::array<std::pair<DeviceOrientation, double>, 6> pulls{{
        {DeviceOrientation::Portrait, -y},
        {DeviceOrientation::PortraitUpsideDown, y},
        {DeviceOrientation::LandscapeLeft, -x},
        {DeviceOrientation::LandscapeRight, x},
        {DeviceOrientation::FaceUp, -z},
        {DeviceOrientation::FaceDown, z},
    }};
    auto strongest = pulls.front();
    double held = 0.0;
    for (const auto& pull : pulls) {
        if (pull.second > strongest.second) strongest = pull;
        if (pull.first == previous) held = pull.second;
    }
    if (!(strongest.second >= kOrientationMinimumPull)) return previous;
    if (previous == DeviceOrientation::Unknown || strongest.first == previous) return strongest.first;
    return strongest.second - held >= kOrientationHysteresis ? strongest.first : previous;
}

} // namespace plat
