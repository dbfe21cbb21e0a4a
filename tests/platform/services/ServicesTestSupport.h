#pragma once
// Small helpers of the services' tests: commands run through the shell (ffmpeg, ffprobe,
// python3's mail parser) and whole files.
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

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace servicestest
