#include "online/net/NetworkActivityIndicator.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

#include <mutex>

namespace {
int gCounter = 0;
std::mutex gLock; // the shared lock object; also guards the spinner call

// The spinner follows the counter. It is user-interface state, so only the main thread
// sets it: at once when called there (lock held), otherwise by a call posted to the main
// run loop that shows the counter as it then stands.
void showSpinnerForCounter() {
    plat::RunLoop& main = plat::RunLoop::main();
    if (main.isLoopThread()) {
        plat::Application::sharedApplication().setNetworkActivityIndicatorVisible(gCounter != 0);
        return;
    }
    main.post([] {
        std::lock_guard lock(gLock);
        plat::Application::sharedApplication().setNetworkActivityIndicatorVisible(gCounter != 0);
    });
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
