/*
 * Starts a child with posix_spawnp after queuing file actions: closing the listed descriptors,
 * changing folder when one is given, and opening the out and err paths on standard output and
 * standard error. The argument and environment lists are copied into writable strings so their
 * char pointers can be passed.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace testenv {

pid_t spawnChild(const std::vector<std::string>& args, const ChildOptions& options) {
    // An empty argument list has no program to start.
    if (args.empty()) return -1;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (const int fd : options.closeInChild)
        posix_spawn_file_actions_addclose(&files, fd);
    if (!options.workingDir.empty()) posix_spawn_file_actions_addchdir_np(&files, options.workingDir.c_str());
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, options.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, options.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // posix_spawnp takes non-const char pointers, so the arguments are copied into strings that
    // outlive the call.
    std::vector<std::string> argStrings = args;
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = options.environment;
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // An empty environment list passes this process's own environ. pid stays -1 on failure, and
    // the file actions are destroyed in either case.
    const int failed = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(),
                                    options.environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&files);
    return failed ? -1 : pid;
}

} // namespace testenv
