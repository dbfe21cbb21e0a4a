#pragma once
// The desktop's own folders (XDG user directories), as `xdg-user-dir` names them.
//
// Gives: the folder for one kind ("VIDEOS"), asked of `xdg-user-dir` started through
// posix_spawnp without a shell and without the JIBBERLOO_* variables (ChildEnvironment),
// with its output read through a pipe (at most a few kilobytes) and its errors discarded. Nothing when the
// program is missing or fails, or when it answers something other than an absolute path, or the home folder
// itself (its answer for a kind the user never set). Leaves out: reading user-dirs.dirs ourselves, and
// creating the folder.
#include <optional>
#include <string>

namespace plat::xdg {

std::optional<std::string> userDirectory(const std::string& kind, const std::string& home);

} // namespace plat::xdg
