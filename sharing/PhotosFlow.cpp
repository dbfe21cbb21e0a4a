#include "sharing/PhotosFlow.h"

#include "online/ZIZodureduv.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Localization.h"
#include "sharing/ShareMainView.h"

void PhotosFlow::saveToPhotos() {
    if (!plat::videoAtPathIsCompatibleWithSavedPhotosAlbum(screen_.videoPath())) {
        errorSavingToPhotos(plat::localizedString("Converted video is not compatible with photos album!"));
        return;
    }
    // The screen stays alive until the copy has ended.
    auto self = std::static_pointer_cast<ShareMainView>(screen_.shared_from_this());
    plat::saveVideoAtPathToSavedPhotosAlbum(
        screen_.videoPath(), [self, this](const std::string& path, const std::string& saved,
                                          const std::optional<plat::PhotoLibraryError>& error) {
            savedPath_ = saved;
            self->video(path, error);
        });
}

void PhotosFlow::video(const std::string&, const std::optional<plat::PhotoLibraryError>& error) {
    if (error)
        errorSavingToPhotos(error->localizedDescription);
    else
        doneSavingToPhotos();
}

void PhotosFlow::doneSavingToPhotos() {
    ZIZodureduv::event(AnalyticsEvents::kSaveVideoToLibrary);
    // A desktop has no Photos to look in: where the copy is, on a line of its own and
    // with the home folder as "~", so that the alert stays short.
    std::string message = plat::localizedString("Your video was saved to Photos.");
    if (!savedPath_.empty()) message += "\n" + plat::Paths::forMessages(savedPath_);
    screen_.showOkAlert("", message, ShareMainView::kAlertSavedToPhotos);
}

void PhotosFlow::errorSavingToPhotos(const std::string& message) {
    screen_.showOkAlert(plat::localizedString("Cannot save to Photos."), message,
                        ShareMainView::kAlertSaveToPhotosFailed);
}
