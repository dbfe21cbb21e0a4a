// The platform services' program-wide state: the analytics session, the URL opener, the
// ad networks, the photo library's videos folder and work still running in the background.
#include "platform/foundation/RunLoop.h"
#include "platform/services/AdNetworks.h"
#include "platform/services/Analytics.h"
#include "platform/services/BackgroundWork.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/URLOpener.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    plat::waitForBackgroundWork();
    plat::Analytics::shared().endSession();
    plat::installURLOpenerBackend(nullptr);
    plat::installAdNetworkBackend(nullptr);
    plat::setVideosDirectory("");
}

const bool registered = testenv::registerLibraryState({JIB_STATE_LAYER, putBack, putBack});

// Background work may still use state of any library (the sharing screen's conversion
// works on the shared take): it ends before the first library puts its state back. The
// loop is closed meanwhile, as a run's end closes it: work waiting on it (the export's
// progress) goes on instead of waiting for ever on a loop that no longer runs.
void finishBackgroundWork() {
    plat::RunLoop& loop = plat::RunLoop::main();
    loop.close();
    plat::waitForBackgroundWork();
    loop.open();
}

const bool finishedFirst =
    testenv::registerLibraryState({testenv::kAboveEveryLayer, finishBackgroundWork, finishBackgroundWork});

} // namespace
