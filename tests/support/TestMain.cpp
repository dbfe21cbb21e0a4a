// The main function of every test program: GoogleTest and GoogleMock, with the scratch
// folders of each test removed when it passes.
#include "tests/support/ScratchFolders.h"

#include <gmock/gmock.h>

#include <csignal>

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    // The test peers run inside the test program and write to clients that may have hung
    // up already (a refused mail, a cancelled upload); over TLS such a write would raise
    // SIGPIPE and end the whole program instead of failing that one write.
    std::signal(SIGPIPE, SIG_IGN);
    testenv::watchScratchFolders();
    return RUN_ALL_TESTS();
}
