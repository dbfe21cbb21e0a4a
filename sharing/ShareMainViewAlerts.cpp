// The sharing screen's one alert handler: every alert the screen or its flows raise to be
// answered has the screen as delegate and a tag, and the tag with the pressed button
// decides the next step. Also the alerts the flows share: the failed request's and the
// one with a single "OK".
#include "sharing/ShareMainView.h"

#include "online/ZIZodureduv.h"
#include "platform/ui/Localization.h"

#include <cstdio>

namespace {

constexpr int kRetryButton = 1; // "Retry", "YES", "Rate It!": the first other button

} // namespace

void ShareMainView::alertViewDidDismissWithButtonIndex(plat::AlertView& alert, int buttonIndex) {
    alertView(alert, buttonIndex);
}

void ShareMainView::alertView(plat::AlertView& alert, int buttonIndex) {
    const bool retry = buttonIndex == kRetryButton;
    switch (alert.tag()) {
    case kAlertFacebookUploadFailed:
    case kAlertUploadLimitFailed:
    case kAlertPermissionCheckFailed:
    case kAlertDialogNotConnected:
    case kAlertSessionExpired:
        if (facebookBackground_) hidePanel(*facebookBackground_);
        if (retry)
            social_->retryFacebookLogin(alert.tag() == kAlertSessionExpired);
        else
            closeShareMainViewWithActionSheetBackOn();
        break;
    case kAlertFanCheckFailed:
        if (facebookBackground_) hidePanel(*facebookBackground_);
        if (retry) {
            social_->retryFacebookLogin(false);
        } else {
            showDidFinishedUpload();
            closeShareMainViewWithActionSheetBackOn();
        }
        break;
    case kAlertBecomeFan:
        ZIZodureduv::eventWithArgs(
            AnalyticsEvents::kFBLike,
            {{AnalyticsEvents::kLike, retry ? AnalyticsEvents::kYes : AnalyticsEvents::kNo}});
        if (retry) openFacebookLikeLink();
        break;
    case kAlertMailSent:
    case kAlertMailSaved:
        if (!hasUserRatedApplication())
            showUserApplicationRateDialog();
        else if (shareType_ == kShareByEmail)
            closeShareMainViewWithActionSheetBackOn();
        break;
    case kAlertSavedToPhotos:
        if (!hasUserRatedApplication())
            showUserApplicationRateDialog();
        else
            closeShareMainViewWithActionSheetBackOn();
        break;
    case kAlertRateApplication:
        ZIZodureduv::eventWithArgs(
            AnalyticsEvents::kRateApp,
            {{AnalyticsEvents::kRate, retry ? AnalyticsEvents::kYes : AnalyticsEvents::kNo}});
        // "Rate It!" counts only once the review page opened: otherwise its alert says why,
        // and the question comes again.
        if (!retry)
            userWasAskedToRateApplication(false);
        else if (openApplicationReviewPage())
            userWasAskedToRateApplication(true);
        if (shareType_ == kShareByEmail || shareType_ == kSaveToPhotos)
            closeShareMainViewWithActionSheetBackOn();
        break;
    case kAlertCannotSendMail:
    case kAlertSaveToPhotosFailed:
    case kAlertVideoConvertFailed:
    case kAlertVideoSiteNotSetUp:
        closeShareMainViewWithActionSheetBackOn();
        break;
    case kAlertMailFailed: // over the composer, which stays: its Cancel leads on
    default:               // 0, the unused 4 and any tag of no alert of the screen
        break;
    }
}

int32_t ShareMainView::failedRequestAlertTag(const std::string& method, int errorCode) {
    if (errorCode == kSessionExpiredErrorCode) return kAlertSessionExpired;
    if (method == "facebook.video.upload") return kAlertFacebookUploadFailed;
    if (method == "facebook.video.getUploadLimits") return kAlertUploadLimitFailed;
    if (method == "Users.hasAppPermission") return kAlertPermissionCheckFailed;
    if (method == "pages.isFan") return kAlertFanCheckFailed;
    return 0;
}

std::shared_ptr<plat::AlertView> ShareMainView::showFailedRequestAlert(const std::string& method,
                                                                       int errorCode,
                                                                       const std::string& description) {
    std::string message;
    if (errorCode == kSessionExpiredErrorCode) {
        message = plat::localizedString("Your session has expired. Please login.");
    } else {
        char code[32];
        std::snprintf(code, sizeof code, "Error %d: ", errorCode);
        message = code + description;
    }
    auto alert = plat::AlertView::create(plat::localizedString("Error"), message, this,
                                         plat::localizedString("Cancel"), {plat::localizedString("Retry")});
    alert->setTag(failedRequestAlertTag(method, errorCode));
    alert->show();
    return alert;
}

void ShareMainView::showOkAlert(const std::string& title, const std::string& message, int tag) {
    auto alert =
        plat::AlertView::create(title, message, tag != 0 ? this : nullptr, plat::localizedString("OK"));
    alert->setTag(tag);
    alert->show();
}
