#pragma once
// Folders of work a running program keeps only while it uses them (the video export's), and
// their removal once no running program uses them: what a killed run left.
//
// Gives: a claim on a folder (an advisory lock on it, flock, that the kernel drops when the
// process ends, however it ends); the removal of a folder, with everything in it and never
// through a link, by its claim's holder or unless a living claim holds it; and whether one
// does. Any thread.
// Leaves out: folders on file systems without flock (NFS without locking): there a claim
// fails, removeUnclaimed leaves the folder and isClaimed says no, so the caller decides
// (the video export removes it when it makes its folder afresh or deletes it, not at a
// program's start).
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
    // Whether a living claim holds the folder at `folder`, this process's or another's.
    static bool isClaimed(const std::string& folder);

    // Removes the claimed folder and all in it while the claim still holds it, so that no
    // other claim starts on it meanwhile; a folder put in its place since is left alone.
    // True when the claimed folder is gone. The claim ends when this object goes.
    bool removeFolder();

  private:
    FolderInUse(int fd, std::string folder) : fd_(fd), folder_(std::move(folder)) {}
    int fd_;
    std::string folder_;
};

} // namespace plat
