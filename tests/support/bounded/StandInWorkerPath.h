#pragma once
// Where the stand-in worker (StandInWorker.cpp) was built, for tests of plat::runBounded
// and of what runs on it.
#include <string>

namespace testenv {

std::string standInWorker();

} // namespace testenv
