#pragma once
// Files written whole in place of another, so that a reader, or a crash, sees the old file
// or the new one and never part of one; and the sweep of what a killed writer left.
//
// Gives: a new file open for writing in the folder of the file it replaces, unnamed while it
// is written (UnnamedFile.h), or under the hidden name ".<name>.XXXXXX" where the file system
// has no unnamed files; once whole it is flushed to the disk (when asked), named
// ".<name>.XXXXXX" and renamed over the file, and the folder's entry is flushed (when asked).
// XXXXXX are six letters and digits with a capital, a small letter and a digit among them.
// Abandoned, or failed at any step, it leaves nothing behind and the old file as it was. The
// removal of the hidden temporaries that a process killed before its rename left. Any thread.
// Leaves out: making the folder, appending to the old file.
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

// Who may read a file written whole.
enum class FileAccess {
    OwnerOnly,     // 0600 (settings, cookies, anything that came from outside)
    EveryoneReads, // 0644 whatever the umask
    ByUmask,       // 0666 less the umask, as any new file would be
};

// Whether a file written whole must outlive a power cut.
enum class Durability {
    Flushed, // on the disk, and its folder's entry too, before the write returns: what is kept
    Scratch, // left to the system's write-back, the file and its folder's entry alike: files
             // made again whenever they are used (the video's frames and sound, a headless
             // run's frames), which a power cut may leave empty or missing
};

class FileReplacement {
  public:
    // Starts the new content of `path`, whose folder must exist; see ok() for the outcome.
    FileReplacement(std::string path, FileAccess access, Durability durability);
    ~FileReplacement(); // abandons the new content unless committed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Whether the new file is open and no step has failed.
    bool ok() const { return error_ == 0; }
    // The descriptor to write the new content to; -1 unless ok().
    int fd() const { return fd_; }
    // Writes all of `bytes` at the descriptor's offset; false on failure (see error()).
    bool write(std::string_view bytes);
    // Puts the whole new file in place of `path`; false on failure, with nothing left behind.
    bool commit();

    // The errno of the step that failed (0 while none has), and that step in words with the
    // file concerned: "cannot replace <path>: <the system's text>".
    int error() const { return error_; }
    const std::string& problem() const { return problem_; }

  private:
    bool fail(const char* what, const std::string& file, int error);
    void abandon();

    std::string path_;
    std::string folder_;
    std::string name_;
    std::string temporary_; // its name, once it has one
    Durability durability_;
    int fd_ = -1;
    int error_ = 0;
    std::string problem_;
};

// Puts on the disk the names in `folder` as they stand (a file just renamed or linked in),
// so that a power cut keeps them; failures ignored: the files are whole either way.
void flushFolderEntries(const std::string& folder);

// Removes from `folder` what a FileReplacement left there when its process was killed
// before a rename: regular files ".<name>.XXXXXX" as it names its temporaries, where `written`
// accepts <name> (a file the program writes there), unchanged for an hour (a younger one may
// be another running copy's, about to be renamed). Links, folders and any other name stay.
void removeLeftoverTemporaries(const std::string& folder,
                               const std::function<bool(std::string_view name)>& written);

// The sweep under removeLeftoverTemporaries, for writers with temporaries of their own
// names: removes from `folder` the regular files whose names `matches`, last changed more
// than an hour before `now` (seconds since 1970). Links, folders and any other name stay.
void removeStaleFiles(const std::string& folder, const std::function<bool(std::string_view name)>& matches,
                      time_t now);

} // namespace plat
