#pragma once
// Downloads into files, and file modification dates (the refresh clock of cached server
// answers). Dates are seconds since 2001-01-01, as the platform clock gives them.
#include "platform/graphics/Image.h"

#include <cstdint>
#include <optional>
#include <string>

class FileLib {
  public:
    FileLib() = delete;

    // Fetches `url` on the calling thread (no extra headers, default time-out, no
    // activity indicator) and replaces `filePath` whole with the body of a complete 2xx
    // answer. False, with the file untouched, for no URL, a failed exchange or any
    // other status.
    static bool saveFileFromURL(const std::optional<std::string>& url, const std::string& filePath);
    // The same fetch, decoded as an image; nothing when that fails.
    static plat::ImageRef getUIImageFromURL(const std::string& url);

    static bool touchFile(const std::string& path);
    // False when the date cannot be set (no such file).
    static bool setFileModificationDate(const std::string& path, double date);
    static std::optional<double> getFileModificationDate(const std::string& path);
    // The sizes the file system reports for every entry below `folder`, at every depth,
    // folders included.
    static uint64_t folderSize(const std::string& folder);
};
