#pragma once
// A writer killed part-way through, for tests of what it leaves behind: the writing runs in
// a child process, with or without unnamed files, and the test goes on once a signal has
// ended it. And writers in the test's own process without unnamed files.
#include "platform/foundation/UnnamedFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testenv {

// Unnamed files allowed or not while it lives (plat::setUnnamedFilesAllowed), as on file
// systems with or without them.
struct UnnamedFilesAllowed {
    explicit UnnamedFilesAllowed(bool allowed) { plat::setUnnamedFilesAllowed(allowed); }
    ~UnnamedFilesAllowed() { plat::setUnnamedFilesAllowed(true); }
    UnnamedFilesAllowed(const UnnamedFilesAllowed&) = delete;
    UnnamedFilesAllowed& operator=(const UnnamedFilesAllowed&) = delete;
};

// Runs `write` in a child process where unnamed files are allowed or not, and checks that
// the signal `killedBy` ended it.
inline void killedWriter(bool unnamedFiles, const std::function<void()>& write, int killedBy) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);                 // never left behind, whatever happens
        ::prctl(PR_SET_DUMPABLE, 0); // and no core file
        plat::setUnnamedFilesAllowed(unnamedFiles);
        write();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not killed";
    ASSERT_EQ(WTERMSIG(status), killedBy);
}

} // namespace testenv
