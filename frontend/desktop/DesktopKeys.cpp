#include "frontend/desktop/DesktopKeys.h"

#include <algorithm>
#include <cmath>

namespace frontend {

namespace {
constexpr double kTipPerArrow = 0.7; // g along the tipped axis: sin(about 45 degrees)
} // namespace

KeyCommand commandForFunctionKey(int number) {
    switch (number) {
    case 1:
        return KeyCommand::ResignActive;
    case 2:
        return KeyCommand::BecomeActive;
    case 3:
        return KeyCommand::MemoryWarning;
    default:
        return KeyCommand::None;
    }
}

Tilt tiltFor(const ArrowKeys& keys) {
    Tilt tilt;
    tilt.x = (keys.right ? kTipPerArrow : 0.0) - (keys.left ? kTipPerArrow : 0.0);
    // The device's y axis points to the top of the screen.
    tilt.y = (keys.up ? kTipPerArrow : 0.0) - (keys.down ? kTipPerArrow : 0.0);
    tilt.z = -std::sqrt(std::max(0.0, 1.0 - tilt.x * tilt.x - tilt.y * tilt.y));
    return tilt;
}

std::string windowKeysHelp() {
    return "In the window:\n"
           "  mouse                 one finger (touch screens give every finger)\n"
           "  arrow keys            tilt the device while held (the accelerometer)\n"
           "  F1                    resign active (as an incoming call does)\n"
           "  F2                    become active again\n"
           "  F3                    memory warning\n"
           "  typing, Backspace,    go to the text field or text view being edited\n"
           "  Return\n"
           "  closing the window    quits (the application terminates)\n";
}

} // namespace frontend
