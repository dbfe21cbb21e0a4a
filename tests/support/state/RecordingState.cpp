// The take library's program-wide state: the shared take.
#include "recording/AnimRecording.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    AnimRecording::resetSharedRecording();
}

const bool registered = testenv::registerLibraryState({JIB_STATE_LAYER, putBack, putBack});

} // namespace
