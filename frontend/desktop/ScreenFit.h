#pragma once
// Where the device's screen (in points) lands in a window: scaled to fit, centred, the
// rest black. Shared by drawing and by turning window positions back into points.
#include "platform/foundation/Geometry.h"

namespace frontend {

struct ScreenFit {
    double scale = 1.0; // window units per point
    double x = 0.0;     // the screen's top-left corner in the window
    double y = 0.0;
    double width = 0.0; // the screen's size in window units
    double height = 0.0;

    plat::Point toPoints(double windowX, double windowY) const {
        return {(windowX - x) / scale, (windowY - y) / scale};
    }
};

// The largest fit of `screen` into a window of that size, centred.
ScreenFit fitScreen(plat::Size screen, double windowWidth, double windowHeight);

// Points to window units for a new window on a desktop of that usable size: as large as
// nine tenths of the desktop allows, at most twice the device's size.
double windowScaleFor(plat::Size screen, double desktopWidth, double desktopHeight);

} // namespace frontend
