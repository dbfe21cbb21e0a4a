#pragma once
// A whole file read at once, as the platform's "contents of file" calls give it.
//
// Gives: the bytes of a regular file, or nothing when it cannot be opened or read.
// Leaves out: size limits (callers read only files the program made) and mapping.
#include <optional>
#include <string>

namespace plat {

std::optional<std::string> contentsOfFile(const std::string& path);

} // namespace plat
