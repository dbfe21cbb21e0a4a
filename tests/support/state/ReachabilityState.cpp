// The reachability library's program-wide state: the installed backend.
#include "platform/net/reachability/NetworkReachability.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    plat::installReachabilityBackend(nullptr);
}

const bool registered = testenv::registerLibraryState({JIB_STATE_LAYER, putBack, putBack});

} // namespace
