#include "frontend/desktop/ScreenFit.h"

#include <algorithm>

namespace frontend {

namespace {
constexpr double kLargestWindowScale = 2.0;
constexpr double kDesktopShare = 0.9;
} // namespace

ScreenFit fitScreen(plat::Size screen, double windowWidth, double windowHeight) {
    ScreenFit fit;
    if (screen.width <= 0 || screen.height <= 0 || windowWidth <= 0 || windowHeight <= 0) return fit;
    fit.scale = std::min(windowWidth / screen.width, windowHeight / screen.height);
    fit.width = screen.width * fit.scale;
    fit.height = screen.height * fit.scale;
    fit.x = (windowWidth - fit.width) / 2.0;
    fit.y = (windowHeight - fit.height) / 2.0;
    return fit;
}

double windowScaleFor(plat::Size screen, double desktopWidth, double desktopHeight) {
    if (screen.width <= 0 || screen.height <= 0 || desktopWidth <= 0 || desktopHeight <= 0) return 1.0;
    const double fits =
        std::min(desktopWidth * kDesktopShare / screen.width, desktopHeight * kDesktopShare / screen.height);
    return std::min(fits, kLargestWindowScale);
}

} // namespace frontend
