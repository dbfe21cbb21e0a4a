/*
 * Copies a video into the album folder on a worker and reports the result to a completion.
 * saveVideoAtPathToSavedPhotosAlbum hands copyIntoAlbum to runInBackground, which opens the source
 * as a regular file and lets writeNewFile pull its bytes through a sendfile loop into the new
 * file. The outcome travels in a shared Saved object that the worker closure fills and the
 * completion closure reads. The album folder comes from an override set under a mutex, or else the
 * user's videos folder, or else "Videos" in the home folder.
 */
#include "platform/services/PhotoLibrary.h"

#include "platform/foundation/FileContents.h"
#include "platform/foundation/Paths.h"
#include "platform/services/BackgroundWork.h"
#include "platform/services/NewFile.h"
#include "platform/services/backends/ffmpeg/VideoProbe.h"
#include "platform/services/backends/xdgdirs/UserDirs.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Guards gVideosOverride, which setVideosDirectory writes and savedPhotosAlbumDirectory reads from
// any thread.
std::mutex gMutex;
std::string gVideosOverride;

// Copies all of `from` into `to`; 0 or an errno.
int copyAll(int from, int to) {
    for (;;) {
        // With a null offset, sendfile reads from and advances the source's own file position, at
        // most 1 << 20 = 1048576 bytes per call; 0 means the source is used up.
        const ssize_t moved = ::sendfile(to, from, nullptr, 1 << 20);
        if (moved == 0) return 0;
        if (moved > 0) continue;
        // A call interrupted by a signal is simply retried; any other error ends the copy with its
        // errno.
        if (errno == EINTR) continue;
        return errno;
    }
}

// Carries the worker's result to the completion; copyIntoAlbum fills either a path or an error,
// never both.
struct Saved {
    std::string path; // of the copy
    std::optional<PhotoLibraryError> error;
};

Saved copyIntoAlbum(const std::string& videoPath) {
    const std::string album = savedPhotosAlbumDirectory();
    // Only the regular file the export wrote: a FIFO in its place must not hold the copy.
    const int source = openRegularFile(videoPath, O_RDONLY);
    if (source < 0) return {"", PhotoLibraryError{errno, "The video file could not be read."}};
    // For "/tmp/clip.mp4" the stem is "clip" and the extension ".mp4", so copies are named
    // "clip.mp4", "clip 2.mp4" and so on.
    const std::filesystem::path name = std::filesystem::path(videoPath).filename();
    const NewFileResult made =
        writeNewFile(album, name.stem().string(), name.extension().string(), NewFileAccess::ByUmask,
                     [source](int fd) { return copyAll(source, fd); });
    ::close(source);
    if (made.path.empty()) return {"", PhotoLibraryError{made.error, made.description}};
    return {made.path, std::nullopt};
}

} // namespace

bool videoAtPathIsCompatibleWithSavedPhotosAlbum(const std::string& videoPath) {
    return ffmpeg::isVideoOurExportWrites(videoPath);
}

void saveVideoAtPathToSavedPhotosAlbum(const std::string& videoPath, VideoSaveCompletion completion) {
    // Both closures hold the same Saved through this shared pointer, so the result written by the
    // first is the one the second reads.
    auto saved = std::make_shared<Saved>();
    runInBackground([saved, videoPath] { *saved = copyIntoAlbum(videoPath); },
                    [saved, videoPath, completion = std::move(completion)] {
                        // An empty completion is allowed; the copy is still made, but nobody is
                        // told.
                        if (completion) completion(videoPath, saved->path, saved->error);
                    });
}

std::string savedPhotosAlbumDirectory() {
    std::string videos;
    {
        std::lock_guard lock(gMutex);
        videos = gVideosOverride;
    }
    // An empty override means the desktop's videos folder; when no such folder is named, "Videos"
    // under the home folder is used.
    if (videos.empty()) {
        const std::string home = Paths::homeDirectory();
        videos = xdg::userDirectory("VIDEOS", home).value_or(Paths::appendPathComponent(home, "Videos"));
    }
    return Paths::appendPathComponent(videos, "Jibberloo");
}

void setVideosDirectory(const std::string& dir) {
    std::lock_guard lock(gMutex);
    gVideosOverride = dir;
}

} // namespace plat
