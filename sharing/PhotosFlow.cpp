#include "sharing/PhotosFlow.h"

#include "online/ZIZodureduv.h"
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
        screen_.videoPath(),
        [self](const std::string& path, const std::optional<plat::PhotoLibraryError>& error) {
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
    screen_.showOkAlert("", plat::localizedString("Your video was saved to Photos."),
                        ShareMainView::kAlertSavedToPhotos);
}

void PhotosFlow::errorSavingToPhotos(const std::string& message) {
    screen_.showOkAlert(plat::localizedString("Cannot save to Photos."), message,
                        ShareMainView::kAlertSaveToPhotosFailed);
}
