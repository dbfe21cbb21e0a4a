#include "online/net/NetworkActivityIndicator.h"

#include "platform/ui/Application.h"

namespace {
int gCounter = 0;
std::mutex gLock; // the shared lock object; also guards the spinner call

// The spinner follows the counter; set on the calling thread while the lock is held.
void showSpinnerForCounter() {
    plat::Application::sharedApplication().setNetworkActivityIndicatorVisible(gCounter != 0);
}
} // namespace

void NetworkActivityIndicator::init() {
    std::lock_guard lock(gLock);
    gCounter = 0;
    showSpinnerForCounter();
}

void NetworkActivityIndicator::on() {
    std::lock_guard lock(gLock);
    ++gCounter;
    showSpinnerForCounter();
}

void NetworkActivityIndicator::off() {
    std::lock_guard lock(gLock);
    if (gCounter > 0) --gCounter;
    showSpinnerForCounter();
}

int NetworkActivityIndicator::networkActivityIndicatorCounter() {
    std::lock_guard lock(gLock);
    return gCounter;
}
