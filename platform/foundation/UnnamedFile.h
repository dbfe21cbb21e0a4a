#pragma once
// Files written with no name in their folder and named once whole, so that a process
// killed while it writes one leaves nothing behind.
//
// Gives: a new unnamed regular file (O_TMPFILE) open for writing in a folder, and a link
// that gives it a name that is free (through its /proc entry: linkat's AT_EMPTY_PATH needs
// a privilege the program lacks). A taken name is never replaced. Any thread.
// Leaves out: file systems without unnamed files and processes without /proc (the callers
// write a named temporary there instead), replacing a file (a caller links the file under a
// temporary name and renames that over the file).
#include <string>
#include <sys/types.h>

namespace plat {

// A new unnamed file in `folder`, open for writing, made with `mode` less the umask; -1 with
// errno otherwise: EOPNOTSUPP when there can be no unnamed file there, else the folder's
// refusal (ENOENT, EACCES...).
int openUnnamedFile(const std::string& folder, mode_t mode);

// Names the unnamed file open as `fd` `path`: 0, or an errno (EEXIST when the name is taken).
int linkUnnamedFile(int fd, const std::string& path);

// For tests: false makes every openUnnamedFile fail with EOPNOTSUPP, as on file systems
// without unnamed files.
void setUnnamedFilesAllowed(bool allowed);

} // namespace plat
