#pragma once
// Which files a run flushed to the disk, file by file: the run goes under strace, which
// records each flush (fsync, fdatasync) with the file it was of (-y). A file written unnamed
// appears as "<folder>/#<inode> (deleted)", any other file or folder by its path.
#include "tests/support/ShellCommand.h"

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace testenv {

struct FlushTrace {
    std::string trace; // as strace wrote it
    int count = 0;     // flushes of any file
    std::set<ino_t> inodes;
    std::set<std::string> paths;

    // Whether the file or folder now at `path` was flushed.
    bool flushed(const std::string& path) const {
        struct stat info {};
        return paths.count(path) || (::stat(path.c_str(), &info) == 0 && inodes.count(info.st_ino));
    }
};

// Whether strace can trace here (a container may forbid it).
inline bool canTraceFlushes() {
    return run("strace -f --seccomp-bpf -y -e trace=fsync -o /dev/null true").status == 0;
}

// The command words that run a program after them under strace, writing to `trace`.
inline std::vector<std::string> flushTracer(const std::string& trace) {
    return {"strace", "-f", "--seccomp-bpf", "-y", "-e", "trace=fsync,fdatasync", "-o", trace};
}

inline FlushTrace readFlushTrace(const std::string& text) {
    FlushTrace read;
    read.trace = text;
    static const std::regex kFlush(R"((fsync|fdatasync)\(\d+<([^>]*)>)");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch found;
        if (!std::regex_search(line, found, kFlush)) continue;
        ++read.count;
        const std::string file = found[2];
        const size_t slash = file.rfind('/');
        if (slash != std::string::npos && file.compare(slash + 1, 1, "#") == 0)
            read.inodes.insert(ino_t(std::stoull(file.substr(slash + 2))));
        else
            read.paths.insert(file);
    }
    return read;
}

} // namespace testenv
