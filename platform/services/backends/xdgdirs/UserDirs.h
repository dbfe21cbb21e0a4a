#pragma once
// The desktop's own folders (XDG user directories), as `xdg-user-dir` names them.
//
// Gives: the folder for one kind ("VIDEOS"), asked of `xdg-user-dir` started through
// posix_spawnp without a shell, without the JIBBERLOO_* variables (ChildEnvironment) and
// without any descriptor of ours (SpawnSettings), with its output read through a pipe (at
// most a few kilobytes) and its errors discarded. It is given kAnswerPatience of real time
// to answer and end; one that takes longer is killed with what it started (it leads a
// process group of its own) and reaped, and counts as no answer. Nothing when the program
// is missing, fails or is too slow, or when it answers something other than an absolute
// path, or the home folder itself (its answer for a kind the user never set). Leaves out:
// reading user-dirs.dirs ourselves, and creating the folder.
#include <chrono>
#include <optional>
#include <string>

namespace plat::xdg {

// It answers in milliseconds; a save that asks for the videos folder waits no longer than
// this for it (well within what a headless run's loop waits for background work).
inline constexpr std::chrono::seconds kAnswerPatience{2};

std::optional<std::string> userDirectory(const std::string& kind, const std::string& home);

} // namespace plat::xdg
