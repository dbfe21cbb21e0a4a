#include "tests/support/bounded/StandInWorkerPath.h"

namespace testenv {

std::string standInWorker() {
    return JIB_STAND_IN_WORKER;
}

} // namespace testenv
