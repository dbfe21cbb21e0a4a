#pragma once
// Files the program reads back from its own folders (Documents, the folder beside it, the
// configuration folder), where anything may stand in place of the file it wrote: only a
// regular file of a sensible size is read. And files it writes whole, replacing the old
// content at once.
//
// Gives: an open that never follows a symbolic link in the path's last component (unless
// asked, for the bundle) and never waits (a FIFO or a device opens at once and is then
// refused), a read of a descriptor that stops past a size cap, and both at once for a whole
// file; a whole-file write from bytes in memory (FileReplacement.h gives the writer, its
// temporaries and their sweep). Errors are errno values:
// ENOENT nothing there, ELOOP a symbolic link, EISDIR a folder, ENODEV a FIFO, socket or
// device, EFBIG larger than the cap.
// Leaves out: mapping, locking, and links in the folders above the file (those are the
// user's to make).
#include "platform/foundation/FileReplacement.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Whether a symbolic link in the path's last component is followed: never in the folders
// the program writes; in the bundle, which the program only reads and which may be made of
// links to the built one.
enum class Links { Refused, Followed };

// A regular file's descriptor, opened with `flags` (O_RDONLY, O_RDWR...) plus O_NONBLOCK,
// O_NOCTTY, O_CLOEXEC and, unless links are followed, O_NOFOLLOW; -1 with errno set otherwise.
int openRegularFile(const std::string& path, int flags, Links links = Links::Refused);

// All of `fd` from where it stands into `bytes`: 0, EFBIG when it holds more than `limit`
// bytes (nothing kept), or the read's errno.
int readOpenFile(int fd, size_t limit, std::string& bytes);

// The bytes of the regular file at `path`, at most `limit` of them; nothing otherwise, with
// the reason in `error` when given.
std::optional<std::string> readRegularFile(const std::string& path, size_t limit, int* error = nullptr,
                                           Links links = Links::Refused);

// `error` of reading a file in words, for a log line or an alert: "is a symbolic link,
// which is not followed", "is larger than 1 MB", ...
std::string describeReadFault(int error, size_t limit = 0);
// The same after the file's name in quotes: "\"<path>\" is a symbolic link, ...".
std::string describeReadError(const std::string& path, int error, size_t limit = 0);

// A whole file the program made, as the platform's "contents of file" calls give it; nothing
// when it is no regular file or larger than `limit`.
inline std::optional<std::string> contentsOfFile(const std::string& path, size_t limit) {
    return readRegularFile(path, limit);
}

// Replaces `path` with `bytes` through a FileReplacement (FileReplacement.h): a reader, or a
// crash, sees the old file or the new one and never part of one; the file and its folder's
// entry reach the disk before the write returns when Flushed, and are left to the system's
// write-back when Scratch. The folder must exist. On failure nothing is left behind and
// `path` is as it was; `error` says why (with the file concerned) and `code` holds the errno.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         FileAccess access = FileAccess::OwnerOnly, int* code = nullptr,
                         Durability durability = Durability::Flushed);

} // namespace plat
