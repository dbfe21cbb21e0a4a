// The audio engine's program-wide state: the session listener's delegate.
#include "audio/AudioSessionListener.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    AudioSessionListener::setDelegate(nullptr);
}

const bool registered = testenv::registerLibraryState({testenv::StateLevel::Audio, putBack, putBack});

} // namespace
