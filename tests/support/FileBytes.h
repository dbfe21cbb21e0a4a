#pragma once
// Files as tests make and check them: whole files read and written as bytes, a huge sparse
// file, a folder's names and a file dated back, for tests that check what the program left
// on disk or how it copes with what it finds there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace testenv {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file of `size` bytes that takes no room on the disk (a hole all through), for readers
// that must not read a file however large it says it is.
inline void makeSparseFile(const std::string& path, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// The names in `folder`, sorted.
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Dates `path` (read and changed) `seconds` before now; `flags` as utimensat's
// (AT_SYMLINK_NOFOLLOW dates a link itself).
inline ::testing::AssertionResult backdate(const std::string& path, time_t seconds, int flags = 0) {
    const struct timespec old[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), old, flags) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot date " << path << " back: " << std::strerror(errno);
}

} // namespace testenv
