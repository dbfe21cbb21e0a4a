#include "platform/ui/Responder.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Notifications.h"

namespace plat {

namespace {

Responder* gFirstResponder = nullptr;

// The on-screen keyboard the phone would show: its height at the bottom of the screen.
Rect keyboardFrame() {
    const Size screen = Device::screenSize();
    const double height = Device::isTablet() ? 264.0 : 216.0;
    return Rect(0.0, screen.height - height, screen.width, height);
}

void postKeyboardChange(bool wasShown, bool isShown) {
    if (wasShown == isShown) return;
    NotificationCenter::defaultCenter().post(
        isShown ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, keyboardFrame());
}

} // namespace

Responder::~Responder() {
    if (gFirstResponder == this) gFirstResponder = nullptr;
}

Responder* Responder::current() {
    return gFirstResponder;
}

void Responder::touchesBegan(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

bool Responder::becomeFirstResponder() {
    if (gFirstResponder == this) return true;
    if (!canBecomeFirstResponder()) return false;
    Responder* previous = gFirstResponder;
    if (previous && !previous->canResignFirstResponder()) return false;
    const bool keyboardWasShown = previous && previous->takesKeyboard();
    gFirstResponder = this;
    if (previous) previous->didResignFirstResponder();
    didBecomeFirstResponder();
    postKeyboardChange(keyboardWasShown, takesKeyboard());
    return true;
}

bool Responder::resignFirstResponder() {
    if (gFirstResponder != this) return true;
    if (!canResignFirstResponder()) return false;
    gFirstResponder = nullptr;
    didResignFirstResponder();
    postKeyboardChange(takesKeyboard(), false);
    return true;
}

} // namespace plat
