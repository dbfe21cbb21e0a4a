// The sound platform's program-wide state: a fresh audio session for each test, and no
// sound device until the test installs one.
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSession.h"
#include "tests/support/ProgramState.h"

#include <memory>

namespace {

std::unique_ptr<plat::AudioSession> gSession;

void enter() {
    gSession = std::make_unique<plat::AudioSession>();
    plat::AudioSession::installShared(gSession.get());
}

void leave() {
    plat::installAudioBackend(nullptr);
    plat::AudioSession::installShared(nullptr);
    gSession.reset();
}

const bool registered = testenv::registerLibraryState({JIB_STATE_LAYER, enter, leave});

} // namespace
