#include "frontend/desktop/DesktopKeys.h"

#include <algorithm>
#include <cmath>

namespace frontend {

namespace {
constexpr double kTipDegrees = 65.0;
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
    const double right = (keys.right ? 1.0 : 0.0) - (keys.left ? 1.0 : 0.0);
    // The device's y axis points to the top of the screen.
    const double up = (keys.up ? 1.0 : 0.0) - (keys.down ? 1.0 : 0.0);
    const double length = std::hypot(right, up);
    if (length == 0.0) return Tilt{};
    const double tip = kTipDegrees * M_PI / 180.0;
    return Tilt{right / length * std::sin(tip), up / length * std::sin(tip), -std::cos(tip)};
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
           "  Return, Escape        answer an alert (its default and its cancel button);\n"
           "                        Escape closes the about page\n"
           "  mouse wheel           scrolls the list, page or text under the pointer\n"
           "  closing the window    quits (the application terminates)\n";
}

} // namespace frontend
