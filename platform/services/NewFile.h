#pragma once
// Files that appear whole under a name no earlier file had: written beside their folder
// under a temporary name, flushed to the disk, then linked in as "<stem><ext>", or
// "<stem> 2<ext>", "<stem> 3<ext>"... at the first name that is free. An existing file
// is never replaced, and a failure leaves nothing behind.
// Shared by the photo library and the mail composer's drafts. Any thread.
#include <functional>
#include <string>

namespace plat {

struct NewFileResult {
    std::string path; // where the file now is; "" on failure
    int error = 0;    // errno of the failure
    // What the failure means to a user who wanted to keep something in `folder`.
    std::string description;
};

// Creates `folder` (and its parents) when missing, then the file, whose bytes `write`
// puts into the open descriptor it is given (returning 0, or an errno).
NewFileResult writeNewFile(const std::string& folder, const std::string& stem, const std::string& extension,
                           const std::function<int(int fd)>& write);

// `error` in words: no room on the disk, a folder that may not be written, and so on.
std::string describeFileError(int error, const std::string& folder);

} // namespace plat
