/*
 * Fills posix_spawn file actions and attributes in the constructor and releases them in the
 * destructor. Descriptors 0 and 2 go to /dev/null, 1 goes to /dev/null or the given descriptor,
 * and every descriptor from 3 up is closed. startOwnProcessGroup must run before spawning and adds
 * to the flags already set.
 */
#include "platform/services/SpawnSettings.h"

#include <csignal>
#include <fcntl.h>

namespace plat {

SpawnSettings::SpawnSettings(int output) {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The given descriptor is duplicated onto the child's descriptor 1.
    if (output >= 0)
        ::posix_spawn_file_actions_adddup2(&actions, output, 1);
    else
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // An empty mask and default handling for every signal, applied only because both flags are set
    // below.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

SpawnSettings::~SpawnSettings() {
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
}

void SpawnSettings::startOwnProcessGroup() {
    // The existing flags are read first so that the signal-mask and signal-default flags are kept;
    // pgroup 0 makes the child's pid its group id.
    short flags = 0;
    ::posix_spawnattr_getflags(&attributes, &flags);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_SETPGROUP));
}

} // namespace plat
