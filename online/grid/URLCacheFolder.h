#pragma once
// Files fetched from URLs named by the server, kept in one cache folder. A URL never names
// a path: each file is called by the SHA-1 of its whole URL, and the folder and its files
// are opened without following symbolic links, so nothing is read or written outside the
// folder whatever the URL holds. Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace URLCacheFolder {

// 40 lowercase hexadecimal digits.
std::string fileNameForURL(const std::string& url);
// Makes `folder` (mode 0700, without its parents) when missing; true when it is a folder
// and not a link.
bool ensureFolder(const std::string& folder);
// The bytes kept for `url`; nothing when there are none, or the entry is a link or not a
// regular file.
std::optional<std::string> read(const std::string& folder, const std::string& url);
// Replaces the entry for `url` whole (written beside it and renamed over it).
bool write(const std::string& folder, const std::string& url, std::string_view bytes);
// Whether an entry for `url` is there as read() would take it (a regular file, not a link),
// whatever it holds.
bool contains(const std::string& folder, const std::string& url);
// Deletes the entry for `url`; true when none is left.
bool remove(const std::string& folder, const std::string& url);

} // namespace URLCacheFolder
