#pragma once
// Whole files read and written as bytes, for tests that check what the program left on disk.
#include <fstream>
#include <iterator>
#include <string>

namespace testenv {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace testenv
