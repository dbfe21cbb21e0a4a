// Steps of the share flows that are not part of the program yet. Each leads back to the
// share sheet (or does nothing where the step that calls it goes there itself); each goes
// as its flow arrives.
#include "sharing/ShareMainView.h"

// Social-network sharing.
void ShareMainView::showFacebookUpload() {
    closeShareMainViewWithActionSheetBackOn();
}

void ShareMainView::facebookLogin() {
    closeShareMainViewWithActionSheetBackOn();
}

void ShareMainView::showDidFinishedUpload() {}

void ShareMainView::openFacebookLikeLink() {}

// The video-site result panel's "Post to Facebook".
void ShareMainView::shareToFacebook() {
    hidePanel(*uploadYouTubeFinished_);
    closeShareMainViewWithActionSheetBackOn();
}
