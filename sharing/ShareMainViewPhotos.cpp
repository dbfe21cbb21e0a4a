// Saving the take's video into the videos folder.
#include "online/ZIZodureduv.h"
#include "platform/ui/Localization.h"
#include "sharing/ShareMainView.h"

void ShareMainView::saveToPhotos() {
    // An incompatible file is refused before any copy starts and reported through the same alert
    // as a failed save.
    if (!plat::videoAtPathIsCompatibleWithSavedPhotosAlbum(videoPath_)) {
        errorSavingToPhotos(plat::localizedString("Converted video is not compatible with photos album!"));
        return;
    }
    // The screen stays alive until the copy has ended.
    auto self = std::static_pointer_cast<ShareMainView>(shared_from_this());
    // The outcome arrives in the callback and goes to video().
    plat::saveVideoAtPathToSavedPhotosAlbum(
        videoPath_, [self](const std::string& path, const std::optional<plat::PhotoLibraryError>& error) {
            self->video(path, error);
        });
}

// The path is not used; only whether an error came back chooses the alert.
void ShareMainView::video(const std::string&, const std::optional<plat::PhotoLibraryError>& error) {
    if (error)
        errorSavingToPhotos(error->localizedDescription);
    else
        doneSavingToPhotos();
}

void ShareMainView::doneSavingToPhotos() {
    ZIZodureduv::event(AnalyticsEvents::kSaveVideoToLibrary);
    showOkAlert("", plat::localizedString("Your video was saved to Photos."), kAlertSavedToPhotos);
}

void ShareMainView::errorSavingToPhotos(const std::string& message) {
    showOkAlert(plat::localizedString("Cannot save to Photos."), message, kAlertSaveToPhotosFailed);
}

void ShareMainView::showOkAlert(const std::string& title, const std::string& message, int tag) {
    // With tag 0 the alert has no delegate, so its dismissal reaches nothing. Any other tag makes
    // the screen its delegate, and the tag tells which alert was answered.
    auto alert =
        plat::AlertView::create(title, message, tag != 0 ? this : nullptr, plat::localizedString("OK"));
    alert->setTag(tag);
    alert->show();
}
