#include "platform/foundation/Console.h"

#include <cstdio>

namespace plat {

void discardConsoleOutput() {
    // The results are not checked: a process without /dev/null keeps its streams.
    (void)std::freopen("/dev/null", "w+", stderr);
    (void)std::freopen("/dev/null", "w+", stdout);
}

} // namespace plat
