// The audio engine's program-wide state: the session listener's delegate, the recorder
// of played audio and the decoded sounds.
#include "audio/AudioSessionListener.h"
#include "audio/PlayedAudioRecorder.h"
#include "audio/SoundFileCache.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    AudioSessionListener::setDelegate(nullptr);
    PlayedAudioRecorder::install(nullptr);
    SoundFileCache::shared().clear();
}

const bool registered = testenv::registerLibraryState({JIB_STATE_LAYER, putBack, putBack});

} // namespace
