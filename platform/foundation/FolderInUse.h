#pragma once
// Folders of work a running program keeps only while it uses them (the video export's), and
// their removal once no running program uses them: what a killed run left.
//
// Gives: a claim on a folder (an advisory lock on it, flock, that the kernel drops when the
// process ends, however it ends), and the removal of a folder, with everything in it and
// never through a link, unless a living claim holds it. Any thread.
// Leaves out: folders on file systems without flock (NFS without locking: there a claim
// fails and the folder is removed at the next start of any copy).
#include <memory>
#include <string>

namespace plat {

class FolderInUse {
  public:
    // Claims `folder`, which must exist and be no link; null when it cannot be opened or was
    // replaced meanwhile.
    static std::unique_ptr<FolderInUse> claim(const std::string& folder);
    ~FolderInUse(); // the claim ends
    FolderInUse(const FolderInUse&) = delete;
    FolderInUse& operator=(const FolderInUse&) = delete;

    // Removes `folder` and all in it unless a claim holds it, in this process or another;
    // true when nothing is left there.
    static bool removeUnclaimed(const std::string& folder);

  private:
    explicit FolderInUse(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace plat
