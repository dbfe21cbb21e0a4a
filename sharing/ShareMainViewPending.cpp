// Steps of the share flows that are not part of the program yet. Each leads back to the
// share sheet (or does nothing where the step that calls it goes there itself); each goes
// as its flow arrives.
#include "sharing/ShareMainView.h"

// Video-site upload.
void ShareMainView::showYouTubeUpload() {
    closeShareMainViewWithActionSheetBackOn();
}

// Photos, mail and the rate question.
void ShareMainView::saveToPhotos() {
    closeShareMainViewWithActionSheetBackOn();
}

void ShareMainView::showSendMailWithAttachment() {
    closeShareMainViewWithActionSheetBackOn();
}

void ShareMainView::showUserApplicationRateDialog() {
    if (shareType_ == kShareByEmail || shareType_ == kSaveToPhotos) closeShareMainViewWithActionSheetBackOn();
}

bool ShareMainView::hasUserRatedApplication() {
    return true;
}

void ShareMainView::userWasAskedToRateApplication(bool) {}

void ShareMainView::openApplicationReviewPage() {}
