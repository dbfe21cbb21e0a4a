#pragma once
// The sharing screen's save of the take's video into the videos folder (share type 4):
// the copy, then alert 15 with where the copy is (a desktop has no Photos to look in), or
// alert 14 with the reason.
//
// Threads: main thread; the library's completion arrives on it.
#include "platform/services/PhotoLibrary.h"

#include <optional>
#include <string>

class ShareMainView;

class PhotosFlow {
  public:
    explicit PhotosFlow(ShareMainView& screen) : screen_(screen) {}
    PhotosFlow(const PhotosFlow&) = delete;
    PhotosFlow& operator=(const PhotosFlow&) = delete;

    // Starts the copy of the screen's video; the screen stays alive until it has ended.
    void saveToPhotos();
    // The copy's completion: one of the two endings.
    void video(const std::string& videoPath, const std::optional<plat::PhotoLibraryError>& error);
    void doneSavingToPhotos();
    void errorSavingToPhotos(const std::string& message);

  private:
    ShareMainView& screen_;
    // The last copy made, named by alert 15.
    std::string savedPath_;
};
