// The audio conversion's program-wide state: whether the encoders are hidden.
#include "audio/ConvertAudio/ConvertAudioUtils.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    ConvertAudioUtils::SetEncodersHidden(false);
}

const bool registered = testenv::registerLibraryState({JIB_STATE_LAYER, putBack, putBack});

} // namespace
