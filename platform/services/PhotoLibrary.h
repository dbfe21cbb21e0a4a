#pragma once
// The photo library's video functions: whether a video can go into the saved-photos
// album, and saving it there. On the desktop the album is the folder "Jibberloo" in the
// user's videos folder.
//
// Gives: the compatibility test (a regular file that libavformat opens, whose streams are
// ones our export writes: MPEG-4 part 2 or MJPEG video, AAC or 16-bit PCM sound; see
// backends/ffmpeg); saving, which copies the file on a worker thread into the album under
// its own name, or "<name> 2", "<name> 3"... so an earlier video is never replaced, the
// copy appearing whole or not at all (see NewFile; readable as the umask says), and then
// calls the completion on the main run loop with the video's path and the copy's, or an
// error whose description a user understands (no room on the disk, a folder that may not
// be written, an unreadable video). The videos folder is the one `xdg-user-dir VIDEOS`
// names (backends/xdgdirs), else (none named, or no answer in time) ~/Videos;
// setVideosDirectory puts it anywhere (tests, headless runs).
// Leaves out: photos and images, albums other than ours, asking the user for permission,
// the platform's target/selector/context completion (a C++ callback instead, whose
// captures stand in for the context), and checking that the video's frames decode.
#include <functional>
#include <optional>
#include <string>

namespace plat {

struct PhotoLibraryError {
    int code = 0; // the errno behind it
    std::string localizedDescription;
};

// `savedPath` is the copy in the album ("" with an error).
using VideoSaveCompletion = std::function<void(const std::string& videoPath, const std::string& savedPath,
                                               const std::optional<PhotoLibraryError>& error)>;

// Main thread or any other; reads the file.
bool videoAtPathIsCompatibleWithSavedPhotosAlbum(const std::string& videoPath);

// Main thread. `completion` gets the path given here and, on success, the copy's path and
// no error.
void saveVideoAtPathToSavedPhotosAlbum(const std::string& videoPath, VideoSaveCompletion completion);

// The folder saved videos go into: "<videos folder>/Jibberloo". Any thread.
std::string savedPhotosAlbumDirectory();
// The videos folder to use instead of the desktop's; "" goes back to the desktop's.
void setVideosDirectory(const std::string& dir);

} // namespace plat
