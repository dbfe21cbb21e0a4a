// The main function of every test program: GoogleTest and GoogleMock, with the scratch
// folders of each test removed when it passes.
#include "tests/support/ScratchFolders.h"

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    testenv::watchScratchFolders();
    return RUN_ALL_TESTS();
}
