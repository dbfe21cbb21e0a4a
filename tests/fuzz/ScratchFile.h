#pragma once
// For fuzz targets whose parser reads a path: each input is written to one scratch file of
// the process, removed when the process exits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzzsupport {

// The scratch file's path, with `suffix` (".wav") for readers that look at the name.
inline const std::string& scratchPath(const char* suffix) {
    static const std::string path = [suffix] {
        std::string p = "/tmp/jibberloo-fuzz-" + std::to_string(::getpid()) + suffix;
        std::atexit([] { ::unlink(scratchPath("").c_str()); });
        return p;
    }();
    return path;
}

// Writes the input to the scratch file; false when it cannot.
inline bool writeScratch(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace fuzzsupport
