// The platform services' program-wide state: the analytics session and the URL opener.
#include "platform/services/Analytics.h"
#include "platform/services/URLOpener.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    plat::Analytics::shared().endSession();
    plat::installURLOpenerBackend(nullptr);
}

const bool registered = testenv::registerLibraryState({testenv::StateLevel::Platform, putBack, putBack});

} // namespace
