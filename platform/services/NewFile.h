#pragma once
// Files that appear whole under a name no earlier file had.
//
// Gives: a file written unnamed in its folder (UnnamedFile.h), flushed to the disk, then
// linked in as "<stem><ext>", or "<stem> 2<ext>", "<stem> 3<ext>"... at the first name
// that is free, and that name flushed to the disk too. An existing file is never replaced, and a failure, or
// the process killed half-way, leaves nothing behind. Where the file system has no unnamed files, the file is
// written as ".incoming-XXXXXX" beside its names and renamed; such files that an earlier, killed process left
// are removed then. Shared by the photo library and the mail composer's drafts. Any thread
// (plat::setUnnamedFilesAllowed(false) makes tests go the named way). Leaves out: replacing or appending to a
// file, making the folder.
#include <functional>
#include <string>

namespace plat {

struct NewFileResult {
    std::string path; // where the file now is; "" on failure
    int error = 0;    // errno of the failure
    // What the failure means to a user who wanted to keep something in `folder`.
    std::string description;
};

// Who may read the new file.
enum class NewFileAccess {
    // As the umask says (a saved video): the file 0666 and new folders 0777, less the umask.
    ByUmask,
    // Its owner only (a mail draft): the file 0600 and new folders 0700 whatever the umask,
    // and `folder` itself narrowed to 0700 when it grants anyone else anything.
    OwnerOnly,
};

// Creates `folder` (and its parents) when missing, then the file, whose bytes `write`
// puts into the open descriptor it is given (returning 0, or an errno).
NewFileResult writeNewFile(const std::string& folder, const std::string& stem, const std::string& extension,
                           NewFileAccess access, const std::function<int(int fd)>& write);

// `error` in words: no room on the disk, a folder that may not be written, and so on.
std::string describeFileError(int error, const std::string& folder);

} // namespace plat
