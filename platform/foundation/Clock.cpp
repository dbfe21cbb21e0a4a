#include "platform/foundation/Clock.h"

#include <chrono>

namespace plat {

double SystemClock::now() const {
    using namespace std::chrono;
    const double unixSeconds = duration<double>(system_clock::now().time_since_epoch()).count();
    return unixSeconds - kReferenceDateUnixOffset;
}

namespace {
SystemClock gSystemClock;
std::atomic<Clock*> gClock{&gSystemClock};
} // namespace

Clock& currentClock() {
    return *gClock.load(std::memory_order_acquire);
}

void installClock(Clock* clock) {
    gClock.store(clock ? clock : &gSystemClock, std::memory_order_release);
}

double now() {
    return currentClock().now();
}

} // namespace plat
