// The sharing screen's program-wide state: the video site's client, which a run makes once
// and keeps.
#include "sharing/ShareMainView.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    ShareMainView::resetYouTubeService();
}

const bool registered = testenv::registerLibraryState({JIB_STATE_LAYER, putBack, putBack});

} // namespace
