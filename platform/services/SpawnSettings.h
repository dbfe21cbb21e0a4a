#pragma once
// How the services start a program of the desktop (xdg-open, xdg-user-dir): the settings
// for posix_spawn(p), so no shell is involved.
//
// Gives: a child whose standard input is /dev/null, whose standard output is /dev/null or
// a descriptor given (the pipe an answer is read from), whose standard error is /dev/null,
// and which holds no other descriptor of ours (a server connection, a font file, a socket
// or a pipe opened without close-on-exec would otherwise stay open in it and in whatever it
// starts); an empty signal mask and the default handling of every signal; optionally a
// process group of its own, so that the child and what it started can be stopped together.
// Leaves out: the environment (see ChildEnvironment), starting and waiting for the child.
#include <spawn.h>

namespace plat {

class SpawnSettings {
  public:
    // `output` becomes the child's standard output; -1 leaves it on /dev/null.
    explicit SpawnSettings(int output = -1);
    ~SpawnSettings();
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // The child leads a new process group whose id is its own pid.
    void startOwnProcessGroup();

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace plat
