#pragma once
// Small helpers of the services' tests: commands run through the shell (ffmpeg, ffprobe,
// python3's mail parser) and whole files.
#include "tests/support/FileBytes.h"
#include "tests/support/ShellCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace servicestest {

using testenv::CommandResult;
using testenv::quoted;
using testenv::run;

using testenv::readFile;
using testenv::writeFile;

} // namespace servicestest
