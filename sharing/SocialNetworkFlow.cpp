/*
 * Runs the social-network side of the sharing screen as a chain of asynchronous steps. One branch
 * goes through login, the publish-permission check, the comment form, the upload-limit check and
 * the video upload; the other posts a video-site link through a wall-post dialog. Each step starts
 * a request or a dialog, and requestDidLoad or a dialog callback picks the next step from the
 * request's method name or the dialog's tag. The screen owns the panels and alerts; this flow
 * fills them and calls back into the screen to log in and to close. A counter of automatic logins
 * since the last success allows one retry by itself before the user must choose.
 */
#include "sharing/SocialNetworkFlow.h"

#include "sharing/Facebook/FBDialog.h"
#include "sharing/Facebook/FBLoginDialog.h"
#include "sharing/Facebook/FBPermissionDialog.h"
#include "sharing/Facebook/FBRequest.h"
#include "sharing/Facebook/FBSession.h"
#include "sharing/Facebook/FBSettings.h"
#include "sharing/Facebook/FBStreamDialog.h"
#include "sharing/FacebookBeforeUploadView.h"
#include "sharing/ShareMainView.h"

#include "online/ZIZodureduv.h"
#include "online/grid/AppsGridNews.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/net/URLRequest.h"
#include "platform/services/URLOpener.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Localization.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sys/stat.h>

namespace {

// Every upload sends this as the video's title, whatever the form holds, and the fan alert uses it
// as its title.
constexpr char kFixedTitle[] = "Jibberloo Pim, Pim & Pim";
// The extended permission is both checked by Users.hasAppPermission and asked for in the
// permission dialog.
constexpr char kPublishPermission[] = "publish_stream";
// This format is used when the grid gives no like link; openFacebookLikeLink swaps the %@ for the
// page identifier.
constexpr char kPageLikeLinkFormat[] = "fb://profile/%@/info";

// These are request method names: requestDidLoad and facebookRequestFailed pick the next step by
// comparing a request's method against them.
constexpr char kHasAppPermission[] = "Users.hasAppPermission";
constexpr char kGetUploadLimits[] = "facebook.video.getUploadLimits";
constexpr char kVideoUpload[] = "facebook.video.upload";
constexpr char kIsFan[] = "pages.isFan";

// The retried login's delayed call, aimed at the screen.
constexpr const char* kRetryLoginCall = "facebookLogin";

// showFacebookDialog sets these tags, and dialogDidSucceed and dialogDidCancel read them back to
// tell the three dialogs apart.
constexpr int kLoginDialogTag = 1;
constexpr int kPermissionDialogTag = 2;
constexpr int kStreamDialogTag = 3;

// dialogDidFailWithError matches these codes: the first goes straight to a Retry alert, and the
// second logs in again without an error notice.
constexpr int64_t kNotConnectedToInternet = -1009;
constexpr int64_t kLoadCancelled = -999;

// Automatic new logins allowed in a row before the user is asked.
constexpr int kAutomaticLoginsInARow = 1;

// Strings pass through as they are and integers become decimal text; any other value becomes empty
// text, so a missing or structured answer never equals "0".
std::string textOf(const plat::PropertyValue& value) {
    if (value.isString()) return value.asString();
    if (value.isInteger()) return std::to_string(value.asInteger());
    return {};
}

// The leading whole number of a text, as a phone's integer reading takes it; 0 for none.
int64_t integerOf(const plat::PropertyValue* value) {
    // Examples: " 42" and "+42kB" give 42. "abc" gives 0, because from_chars fails and leaves
    // number untouched, and a value too large for int64_t also leaves it at 0.
    if (!value) return 0;
    if (value->isInteger()) return value->asInteger();
    const std::string text = textOf(*value);
    size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos) return 0;
    // from_chars rejects a leading plus sign, so it is skipped by hand; a minus sign is still
    // parsed.
    if (text[start] == '+') ++start;
    int64_t number = 0;
    std::from_chars(text.data() + start, text.data() + text.size(), number);
    return number;
}

// Builds the tail of an error alert: code 7 with the text "Bad" gives " 7: Bad", which is appended
// after the localized "Error".
std::string errorText(const FBError& error) {
    return " " + std::to_string(error.code) + ": " + error.localizedDescription;
}

// A setting that is missing or wrong stays so until the user mends the settings file:
// trying again cannot help.
bool isSettingError(const FBError& error) {
    return error.domain == kFBClientErrorDomain &&
           (error.code == kFBErrorSettingMissing || error.code == kFBErrorSettingInvalid);
}

// The video to upload, at most as large as the other sharing flows send; or why it cannot be read.
constexpr size_t kLargestFacebookVideo = size_t(512) << 20;

std::optional<std::string> readVideoFile(const std::string& path, FBError* error) {
    int code = 0;
    // At most 512 MiB (536870912 bytes) is read. On failure the reported errno becomes a
    // POSIX-domain error, so the caller can send it down the same path as a failed request.
    std::optional<std::string> bytes = plat::readRegularFile(path, kLargestFacebookVideo, &code);
    if (!bytes) *error = {"NSPOSIXErrorDomain", code, std::strerror(code), {}};
    return bytes;
}

int64_t fileSize(const std::string& path) {
    struct stat info {};
    // Returns -1 when stat fails, and the limit check then compares the allowed size against -1.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// The progress panel's label, its bar at 0, and the bar and the cancel button shown while
// something can be cancelled.
void setProgressLook(FacebookUpload& panel, const std::string& label, bool cancellable) {
    panel.facebookProgressLabel->setText(plat::localizedString(label));
    panel.progressViewFacebookUpload->setProgress(0.0f);
    // A step that cannot be cancelled hides both the bar and the button, so the waiting look shows
    // only the label.
    panel.progressViewFacebookUpload->setHidden(!cancellable);
    panel.facebookCancelUploadButton->setHidden(!cancellable);
    if (cancellable) panel.facebookCancelUploadButton->setTitle(plat::localizedString("Cancel upload"));
}

void setIdleTimerDisabled(bool disabled) {
    plat::Application::sharedApplication().setIdleTimerDisabled(disabled);
}

} // namespace

SocialNetworkFlow::~SocialNetworkFlow() {
    // Only requests that still point at this flow are detached and cancelled; expired requests and
    // those handed to another delegate are left alone.
    for (const std::weak_ptr<FBRequest>& weak : requests_)
        if (std::shared_ptr<FBRequest> request = weak.lock(); request && request->delegate() == this) {
            request->setDelegate(nullptr);
            request->cancel();
        }
    if (std::shared_ptr<FBDialog> dialog = fbDialog_.lock(); dialog && dialog->delegate() == this)
        dialog->setDelegate(nullptr);
    // Leaving the delegate list stops later session callbacks from reaching this flow.
    if (session_) leave(*session_);
    // The idle timer is restored only if this flow turned it off, so an upload still running at
    // teardown does not leave the display on.
    if (screenKeptOn_) setIdleTimerDisabled(false);
}

void SocialNetworkFlow::keepScreenOn(bool on) {
    // The value is stored so that the destructor knows whether to turn the timer back on.
    screenKeptOn_ = on;
    setIdleTimerDisabled(on);
}

void SocialNetworkFlow::leave(FBSession& session) {
    auto& list = session.delegates();
    // Erase-remove drops every copy of this pointer, including any duplicates.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// ---- Start, panel and login ----

void SocialNetworkFlow::showFacebookUpload() {
    // A fresh start resets the automatic-login count, so the first failure in this run may still
    // retry by itself.
    fbAutomaticLogins_ = 0;
    showFacebookBackground();
    // The login 0.2 s later, as after a Retry.
    retryFacebookLogin(false);
}

void SocialNetworkFlow::retryFacebookLogin(bool logoutFirst) {
    if (logoutFirst && session_) session_->logout();
    // The delayed call runs later on the main loop; the weak pointer lets it skip the login if the
    // screen has been destroyed in the meantime.
    std::weak_ptr<plat::ViewController> alive = screen_.weak_from_this();
    plat::RunLoop::main().performAfterDelay(&screen_, kRetryLoginCall, {}, ShareMainView::kRetryLoginDelay,
                                            [alive, this] {
                                                if (alive.lock()) screen_.facebookLogin();
                                            });
}

void SocialNetworkFlow::showFacebookBackground() {
    setProgressLook(*screen_.facebookBackground(), "Working...", false);
    screen_.showPanel(screen_.facebookBackground());
}

void SocialNetworkFlow::facebookLogin() {
    // The session is created once and kept, and the flow registers as its delegate only here, at
    // creation.
    if (!session_) {
        // A missing key or secret stays missing, so that the login dialog names it.
        session_ = FBSession::initWithKey(FBSetting(kFBSettingAPIKey).value_or(""),
                                          FBSetting(kFBSettingAPISecret), std::nullopt);
        session_->delegates().push_back(this);
    }
    // A session that is already connected skips both resume and the dialog.
    if (session_->isConnected()) {
        facebookUserDidLogin();
        return;
    }
    // A restored login reaches sessionDidLogin, which goes on.
    if (session_->resume()) return;
    // When the session is neither connected nor resumable, the user logs in through the dialog,
    // and its outcome comes back in the dialog callbacks.
    auto dialog = FBLoginDialog::initWithSession(session_);
    showFacebookDialog(dialog, kLoginDialogTag);
}

void SocialNetworkFlow::sessionDidLogin(FBSession&, uint64_t) {
    // A successful login clears the automatic-login count.
    fbAutomaticLogins_ = 0;
    facebookUserDidLogin();
}

void SocialNetworkFlow::facebookUserDidLogin() {
    // The video-site share only needs the wall post; any other share type goes on to the
    // permission check before the upload.
    if (screen_.shareType() == ShareMainView::kShareToYouTube)
        facebookStreamPublish();
    else
        facebookHasUserPublishPermissions();
}

std::shared_ptr<FBRequest> SocialNetworkFlow::facebookRequest() {
    std::shared_ptr<FBRequest> request = FBRequest::requestWithSession(session_.get(), this);
    // Expired entries are pruned on each new request, so the list holds only live requests plus
    // the new one, which the destructor cancels if they still answer here.
    std::erase_if(requests_, [](const std::weak_ptr<FBRequest>& weak) { return weak.expired(); });
    requests_.push_back(request);
    return request;
}

void SocialNetworkFlow::facebookHasUserPublishPermissions() {
    // The answer lands in requestDidLoad, where "0" opens the permission dialog and anything else
    // opens the form.
    facebookRequest()->call(kHasAppPermission, {{"ext_perm", kPublishPermission}});
}

void SocialNetworkFlow::facebookExtendedPermissions() {
    auto dialog = FBPermissionDialog::initWithSession(session_);
    dialog->setPermission(kPublishPermission);
    showFacebookDialog(dialog, kPermissionDialogTag);
}

void SocialNetworkFlow::showFacebookDialog(const std::shared_ptr<FBDialog>& dialog, int tag) {
    dialog->setDelegate(this);
    dialog->setTag(tag);
    // fbDialog_ is weak, so facebookDialog() returns empty once nothing else holds the dialog.
    fbDialog_ = dialog;
    dialog->show();
}

// ---- Form, limit and upload ----

void SocialNetworkFlow::facebookShowUploadView() {
    // Replaces the waiting panel with the comment form; the form reports its buttons to the
    // screen, not to this flow.
    ShareMainView::hidePanel(*screen_.facebookBackground());
    FacebookBeforeUploadView& form = *screen_.facebookBeforeUploadView();
    form.labelDescription->setText(plat::localizedString("Add your comment:"));
    form.closeButton->setTitle(plat::localizedString("Close"));
    form.shareButton->setTitle(plat::localizedString("Upload to Facebook"));
    form.setDelegate(&screen_);
    screen_.showPanel(screen_.facebookBeforeUploadView());
    form.setParams(screen_.view().get());
}

void SocialNetworkFlow::closeFacebookUploadView() {
    ShareMainView::hidePanel(*screen_.facebookBeforeUploadView());
    screen_.closeShareMainViewWithActionSheetBackOn();
}

void SocialNetworkFlow::uploadVideoToFacebook() {
    keepScreenOn(true);
    // The title and description are read while the form is still up; fbDescription_ later becomes
    // the upload's description.
    fbTitle_ = screen_.facebookBeforeUploadView()->titleView->text();
    fbDescription_ = screen_.facebookBeforeUploadView()->descriptionView->text();
    ShareMainView::hidePanel(*screen_.facebookBeforeUploadView());
    showFacebookBackground();
    // The idle timer is already off here, so the limit check and the upload both run with it off.
    facebookCheckUserVideoLimit();
}

void SocialNetworkFlow::facebookCheckUserVideoLimit() {
    // The step can be cancelled from here on, and the cancel button covers both this check and the
    // upload.
    setProgressLook(*screen_.facebookBackground(), "Checking user upload limit...", true);
    std::shared_ptr<FBRequest> request = facebookRequest();
    // The check is kept weakly only so that cancelFacebookUpload can reach it while it runs.
    fbLimitRequest_ = request;
    request->call(kGetUploadLimits);
}

void SocialNetworkFlow::uploadFacebookVideo() {
    // The comment goes out as typed, also when it was left empty.
    FBParams params{{"title", kFixedTitle}, {"description", fbDescription_}};
    setProgressLook(*screen_.facebookBackground(), "Uploading video...", true);
    FBError error;
    // A read failure goes through facebookRequestFailed under the upload method, which resets the
    // upload state and turns the idle timer back on, as for a failed request.
    std::optional<std::string> video = readVideoFile(screen_.videoPath(), &error);
    if (!video) {
        facebookRequestFailed(kVideoUpload, error);
        return;
    }
    fbUploadRequest_ = facebookRequest();
    // The file is sent both as bytes and by its path. Progress arrives in
    // updateFacebookUploadProgress and the answer in requestDidLoad.
    fbUploadRequest_->call(kVideoUpload, params, FBData{std::move(*video), screen_.videoPath()});
}

void SocialNetworkFlow::updateFacebookUploadProgress(float progress) {
    screen_.facebookBackground()->progressViewFacebookUpload->setProgress(progress);
}

void SocialNetworkFlow::cancelFacebookUpload() {
    // The limit check may still be running: its answer must not start the upload.
    if (std::shared_ptr<FBRequest> check = fbLimitRequest_.lock()) check->cancel();
    if (fbUploadRequest_) fbUploadRequest_->cancel();
    // The reset drops the flow's own reference, so the cancelled request can go once nothing else
    // holds it.
    fbUploadRequest_.reset();
    keepScreenOn(false);
    ShareMainView::hidePanel(*screen_.facebookBackground());
    // The screen starts the flow over, which resets the automatic-login count and logs in again
    // after the delay.
    screen_.showFacebookUpload();
}

// ---- After the upload or the wall post ----

void SocialNetworkFlow::hideFacebookBackground() {
    ShareMainView::hidePanel(*screen_.facebookBackground());
    // After a wall post, the video-site result panel returns. After an upload, the fan question
    // comes first when the social network can be opened; otherwise the result panel appears,
    // followed by the rating dialog if the app is not yet rated.
    if (screen_.shareType() == ShareMainView::kShareToYouTube) {
        screen_.showPanel(screen_.uploadYouTubeFinished());
        return;
    }
    if (isFacebookApplicationInstalled()) {
        facebookIsUserFan();
        return;
    }
    showFacebookDidFinishUpload();
    if (!screen_.hasUserRatedApplication()) screen_.showUserApplicationRateDialog();
}

void SocialNetworkFlow::facebookIsUserFan() {
    std::shared_ptr<FBRequest> request = facebookRequest();
    FBError error;
    std::optional<std::string> page = FBPageIdentifier(&error);
    if (!page) {
        // A missing page identifier is treated like a failed fan request, so a setting error keeps
        // the result panel and shows one alert.
        facebookRequestFailed(kIsFan, error);
        return;
    }
    request->call(kIsFan, {{"page_id", *page}});
}

bool SocialNetworkFlow::isFacebookApplicationInstalled() {
    const AppsGridNews::Text& link = AppsGridNews::sharedAppsGridNews().fbLikeLink();
    if (link && *link == "0") return false;
    if (link && link->starts_with("http")) return true;
    return plat::canOpenURL("fb://");
}

void SocialNetworkFlow::showDidFinishedUpload() {
    // A share to the social network shows its own result panel; other share types go back to
    // hideFacebookBackground's choice.
    if (screen_.shareType() == ShareMainView::kShareToFacebook)
        showFacebookDidFinishUpload();
    else
        hideFacebookBackground();
}

void SocialNetworkFlow::showFacebookDidFinishUpload() {
    ZIZodureduv::event(AnalyticsEvents::kShareVideoToFacebook);
    FacebookUploadFinished& panel = *screen_.facebookUploadFinished();
    panel.labelTitle->setText(plat::localizedString("Your video was uploaded to Facebook."));
    panel.buttonSendViaEmail->setTitle(plat::localizedString("Send via email"));
    panel.buttonClose->setTitle(plat::localizedString("Close"));
    screen_.showPanel(screen_.facebookUploadFinished());
}

void SocialNetworkFlow::closeFacebookUploadFinish() {
    ShareMainView::hidePanel(*screen_.facebookUploadFinished());
    screen_.closeModalDialog();
}

void SocialNetworkFlow::openFacebookLikeLink() {
    const AppsGridNews::Text& like = AppsGridNews::sharedAppsGridNews().fbLikeLink();
    std::string link = like && !like->empty() ? *like : kPageLikeLinkFormat;
    if (const size_t at = link.find("%@"); at != std::string::npos) {
        std::optional<std::string> page = FBPageIdentifier();
        if (!page) return; // no page to point at
        link.replace(at, 2, *page);
    }
    plat::openURL(link);
}

// ---- The wall post of the video-site link ----

void SocialNetworkFlow::shareToFacebook() {
    // Entered from the video-site result panel: the count is reset, that panel is swapped for the
    // waiting one, and then the screen's login leads on to facebookStreamPublish.
    fbAutomaticLogins_ = 0;
    ShareMainView::hidePanel(*screen_.uploadYouTubeFinished());
    showFacebookBackground();
    screen_.facebookLogin();
}

std::string SocialNetworkFlow::facebookStreamAttachment() const {
    // Each list stops at its first missing value.
    plat::PropertyValue::Dictionary attachment{{"name", screen_.ytTitle()}};
    if (!screen_.youtubeVideoUrl().empty()) {
        attachment["caption"] = screen_.youtubeVideoUrl();
        attachment["href"] = screen_.youtubeVideoUrl();
        attachment["description"] = screen_.ytDescription();
        // A thumbnail alone gives imgsrc, and both URLs give imgsrc and swfsrc. A swf URL alone
        // gives a media entry holding only the type.
        if (!screen_.youtubeVideoThumbUrl().empty() || !screen_.youtubeVideoSwfUrl().empty()) {
            plat::PropertyValue::Dictionary media{{"type", "flash"}};
            if (!screen_.youtubeVideoThumbUrl().empty()) {
                media["imgsrc"] = screen_.youtubeVideoThumbUrl();
                if (!screen_.youtubeVideoSwfUrl().empty()) media["swfsrc"] = screen_.youtubeVideoSwfUrl();
            }
            attachment["media"] = plat::PropertyValue::Array{plat::PropertyValue(std::move(media))};
        }
    }
    // Falls back to an empty object if writing the JSON fails.
    return plat::jsonText(plat::PropertyValue(std::move(attachment))).value_or("{}");
}

void SocialNetworkFlow::facebookStreamPublish() {
    auto dialog = FBStreamDialog::initWithSession(session_);
    dialog->setUserMessagePrompt(plat::localizedString("Add your comment:"));
    dialog->setAttachment(facebookStreamAttachment());
    showFacebookDialog(dialog, kStreamDialogTag);
}

// ---- Answers ----

void SocialNetworkFlow::requestDidLoad(FBRequest& request, const plat::PropertyValue& result) {
    // A request without a method matches no branch and is ignored.
    const std::string method = request.method().value_or("");
    if (method == kHasAppPermission) {
        if (textOf(result) == "0")
            facebookExtendedPermissions();
        else
            facebookShowUploadView();
    } else if (method == kGetUploadLimits) {
        // A missing size reads as 0, so any non-empty video gets the alert. A failed stat gives
        // -1, which a non-negative limit is never below, so the upload goes ahead and its read
        // failure reports the error.
        if (integerOf(result.find("size")) < fileSize(screen_.videoPath())) {
            keepScreenOn(false);
            plat::AlertView::create(
                plat::localizedString("Info"),
                plat::localizedString("Can not upload to Facebook. Video size exceeds your "
                                      "Facebook upload limit. To increase video upload limits, "
                                      "you can verify your account with Facebook"),
                nullptr, plat::localizedString("OK"))
                ->show();
            // When the video is too large, the flow ends with nothing uploaded and the share sheet
            // comes back.
            ShareMainView::hidePanel(*screen_.facebookBackground());
            screen_.closeShareMainViewWithActionSheetBackOn();
        } else {
            uploadFacebookVideo();
        }
    } else if (method == kVideoUpload) {
        // The request is finished, so it is released and the idle timer is restored before the
        // next step.
        fbUploadRequest_.reset();
        keepScreenOn(false);
        // Each link is stored only when the answer holds it, so an absent field leaves the
        // previous value.
        if (const plat::PropertyValue* link = result.find("link")) facebookVideoUrl_ = textOf(*link);
        if (const plat::PropertyValue* thumb = result.find("src_big"))
            facebookVideoThumbUrl_ = textOf(*thumb);
        hideFacebookBackground();
    } else if (method == kIsFan) {
        // The result panel is shown first, so the fan question or the rating dialog appears over
        // it.
        screen_.showDidFinishedUpload();
        if (textOf(result) == "0") {
            auto alert = plat::AlertView::create(kFixedTitle,
                                                 plat::localizedString("Become a fan on Facebook?"), &screen_,
                                                 plat::localizedString("NO"), {plat::localizedString("YES")});
            // The screen is the alert's delegate and recognises the fan question by this tag.
            alert->setTag(ShareMainView::kAlertBecomeFan);
            alert->show();
        } else if (!screen_.hasUserRatedApplication()) {
            screen_.showUserApplicationRateDialog();
        }
    }
}

void SocialNetworkFlow::requestDidFailWithError(FBRequest& request, const FBError& error) {
    // A request without a method is reported under an empty name.
    facebookRequestFailed(request.method().value_or(""), error);
}

void SocialNetworkFlow::facebookRequestFailed(const std::string& method, const FBError& error) {
    // Only the limit check and the upload turn the idle timer off and use the upload request, so
    // only they release them.
    if (method == kVideoUpload || method == kGetUploadLimits) {
        fbUploadRequest_.reset();
        keepScreenOn(false);
    }
    if (isSettingError(error)) {
        showFacebookSettingError(error);
        if (method == kIsFan) {
            // The video is up: its result panel stays, under the alert.
            screen_.showDidFinishedUpload();
            return;
        }
        ShareMainView::hidePanel(*screen_.facebookBackground());
        leaveFacebookFlow();
        return;
    }
    // Any other failure goes to the screen with the method, the code narrowed to int, and the
    // text.
    screen_.showFailedRequestAlert(method, static_cast<int>(error.code), error.localizedDescription);
}

void SocialNetworkFlow::showFacebookSettingError(const FBError& error) {
    plat::AlertView::create(plat::localizedString("Error"), plat::localizedString("Error") + errorText(error),
                            nullptr, plat::localizedString("OK"))
        ->show();
}

void SocialNetworkFlow::leaveFacebookFlow() {
    // After a wall post the modal screen closes; after an upload attempt the share sheet comes
    // back.
    if (screen_.shareType() == ShareMainView::kShareToYouTube)
        screen_.closeModalDialog();
    else
        screen_.closeShareMainViewWithActionSheetBackOn();
}

// ---- Dialog outcomes ----

void SocialNetworkFlow::detachFacebookDialog(FBDialog& dialog) {
    // The dialog's session drops this flow from its delegates, and the dialog stops reporting
    // here, before the waiting panel is removed.
    if (dialog.session()) leave(*dialog.session());
    dialog.setDelegate(nullptr);
    ShareMainView::hidePanel(*screen_.facebookBackground());
}

void SocialNetworkFlow::dialogDidSucceed(FBDialog& dialog) {
    switch (dialog.tag()) {
    case kLoginDialogTag:
        // A login dialog can report success without a session; that case becomes an error and logs
        // in again without an error notice.
        if (auto* login = dynamic_cast<FBLoginDialog*>(&dialog); login && login->strangeFacebookBehavior()) {
            FBError error{kFBClientErrorDomain,
                          kFBErrorBadSessionAnswer,
                          plat::localizedString("The social network's answer holds no session."),
                          {}};
            facebookLoginAgainAfter(error, false);
        }
        // Otherwise the session has told sessionDidLogin already.
        break;
    case kPermissionDialogTag:
        fbAutomaticLogins_ = 0;
        // After a grant the permission is checked again rather than assumed, so if the answer is
        // still "0" the permission dialog opens again.
        facebookHasUserPublishPermissions();
        break;
    case kStreamDialogTag:
        fbAutomaticLogins_ = 0;
        // For a video-site share, hideFacebookBackground brings back the video-site result panel.
        if (isFacebookApplicationInstalled())
            facebookIsUserFan();
        else
            hideFacebookBackground();
        break;
    default:
        break;
    }
}

void SocialNetworkFlow::dialogDidCancel(FBDialog& dialog) {
    detachFacebookDialog(dialog);
    // Refusing the permission ends the flow with a warning and returns to the share sheet,
    // whatever the share type.
    if (dialog.tag() == kPermissionDialogTag) {
        plat::AlertView::create(
            plat::localizedString("Warning"),
            plat::localizedString("You cannot publish post because you did not grant facebook "
                                  "special permissions or Facebook error occured"),
            nullptr, plat::localizedString("OK"))
            ->show();
        screen_.closeShareMainViewWithActionSheetBackOn();
    } else {
        leaveFacebookFlow();
    }
}

void SocialNetworkFlow::dialogDidFailWithError(FBDialog& dialog, const FBError& error) {
    if (isSettingError(error)) {
        // One alert, and no login again: it would fail the same way.
        detachFacebookDialog(dialog);
        showFacebookSettingError(error);
        leaveFacebookFlow();
        return;
    }
    // Without a network, or when the login server's name is not found, it cannot be
    // reached, does not answer in time, breaks the exchange off, or no secure connection
    // with a trusted certificate can be made (isFailureToReachServer), the login is not
    // tried again by itself: it would most likely meet the same fault, a time-out after its
    // whole wait again. The user chooses at once, one alert for the one failure.
    // A page the dialog's web view will not or cannot show (too long, or refused by its
    // engine) is the same page the next time: no login again by itself either.
    const bool pageNotShown =
        error.domain == plat::kURLErrorDomain && (error.code == plat::kURLErrorCannotParseResponse ||
                                                  error.code == plat::kURLErrorDataLengthExceedsMaximum);
    // These cases skip the automatic login and show a Retry or Cancel alert, tagged so that the
    // screen can handle the choice.
    if (error.code == kNotConnectedToInternet || pageNotShown ||
        plat::isFailureToReachServer({error.domain, error.code, error.localizedDescription})) {
        auto alert = plat::AlertView::create(
            plat::localizedString("Error"), plat::localizedString("Error") + errorText(error), &screen_,
            plat::localizedString("Cancel"), {plat::localizedString("Retry")});
        alert->setTag(ShareMainView::kAlertDialogNotConnected);
        alert->show();
        return;
    }
    // Every other failure logs in again, and a cancelled load does so without an error notice.
    facebookLoginAgainAfter(error, error.code != kLoadCancelled);
}

void SocialNetworkFlow::facebookLoginAgainAfter(const FBError& error, bool alsoShowError) {
    // kFBErrorSessionExpired gets its own message; any other error reads "Error" followed by
    // errorText.
    const std::string message = error.code == kFBErrorSessionExpired
                                    ? plat::localizedString("Your session has expired. Please login.")
                                    : plat::localizedString("Error") + errorText(error);
    // The notice of the login tried again gives way to what follows it: one alert for
    // one failure.
    if (std::shared_ptr<plat::AlertView> notice = fbLoginNotice_.lock())
        notice->dismissWithClickedButtonIndex(notice->cancelButtonIndex(), false);
    // Trace with kAutomaticLoginsInARow at 1: after a reset, the first failure finds 0, raises the
    // count to 1 and logs in again. A second failure before any success finds 1 and shows the
    // Retry or Cancel alert.
    if (fbAutomaticLogins_ >= kAutomaticLoginsInARow) {
        // Logging in again by itself could go on for ever against a server that keeps
        // failing: the user chooses now.
        auto alert =
            plat::AlertView::create(plat::localizedString("Error"), message, &screen_,
                                    plat::localizedString("Cancel"), {plat::localizedString("Retry")});
        alert->setTag(ShareMainView::kAlertDialogNotConnected);
        alert->show();
        return;
    }
    ++fbAutomaticLogins_;
    if (alsoShowError) {
        ShareMainView::hidePanel(*screen_.facebookBackground());
        // Tag 0: its dismissal does nothing, and it goes with the screen (shown first, so
        // that a login failing at once replaces it).
        auto notice = plat::AlertView::create(plat::localizedString("Error"), message, &screen_,
                                              plat::localizedString("OK"));
        notice->show();
        fbLoginNotice_ = notice;
    }
    screen_.facebookLogin();
}
