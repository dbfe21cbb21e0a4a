// The platform services' program-wide state: the analytics session.
#include "platform/services/Analytics.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    plat::Analytics::shared().endSession();
}

const bool registered = testenv::registerLibraryState({testenv::StateLevel::Platform, putBack, putBack});

} // namespace
