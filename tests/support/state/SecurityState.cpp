// The security library's program-wide state: the installed credential store.
#include "platform/security/CredentialStore.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    plat::CredentialStore::installShared(nullptr);
}

const bool registered = testenv::registerLibraryState({JIB_STATE_LAYER, putBack, putBack});

} // namespace
