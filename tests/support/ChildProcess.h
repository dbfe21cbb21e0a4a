#pragma once
// Programs the tests and benchmarks start without a shell (the program under test, Xvfb,
// espeak-ng, sox): one posix_spawnp with the child's standard output and error sent to
// files, its working folder and environment chosen, and descriptors it must not keep.
#include <string>
#include <sys/types.h>
#include <vector>

namespace testenv {

struct ChildOptions {
    // Where the child's standard output and error go (created or emptied, 0644).
    std::string out = "/dev/null";
    std::string err = "/dev/null";
    // The child's working folder; empty: this process's.
    std::string workingDir;
    // The child's whole environment ("NAME=value"); empty: this process's.
    std::vector<std::string> environment;
    // Descriptors of this process that the child closes (the other end of a pipe).
    std::vector<int> closeInChild;
};

// Starts `args` (args[0] looked up in PATH); the child's process id, or -1 when it could
// not start.
pid_t spawnChild(const std::vector<std::string>& args, const ChildOptions& options = {});

} // namespace testenv
