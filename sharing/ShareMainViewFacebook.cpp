// The sharing screen's social-network flow: login, the publish permission, the form, the
// upload-limit check, the upload with its progress, the fan question and the result
// panel; from the video-site result panel, a wall post of the video's link instead.
#include "sharing/ShareMainView.h"

#include "sharing/Facebook/FBDialog.h"
#include "sharing/Facebook/FBLoginDialog.h"
#include "sharing/Facebook/FBPermissionDialog.h"
#include "sharing/Facebook/FBRequest.h"
#include "sharing/Facebook/FBSession.h"
#include "sharing/Facebook/FBSettings.h"
#include "sharing/Facebook/FBStreamDialog.h"
#include "sharing/FacebookBeforeUploadView.h"
#include "sharing/VideoSite/UserCredentials.h"

#include "online/ZIZodureduv.h"
#include "online/grid/AppsGridNews.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/Settings.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/services/URLOpener.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Localization.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read by pageIdentifier, and named to FBSetting when the fan check finds no usable page.
constexpr char kPageIdSetting[] = "facebook.page_id";
// Sent as the title of every upload and used as the title of the fan-question alert.
constexpr char kFixedTitle[] = "Jibberloo Pim, Pim & Pim";
constexpr char kPublishPermission[] = "publish_stream";
// The %@ is replaced by the page identifier in openFacebookLikeLink.
constexpr char kPageLikeLinkFormat[] = "fb://profile/%@/info";

// Request method names: requestDidLoad and facebookRequestFailed pick their branch by comparing
// the request's method text with these.
constexpr char kHasAppPermission[] = "Users.hasAppPermission";
constexpr char kGetUploadLimits[] = "facebook.video.getUploadLimits";
constexpr char kVideoUpload[] = "facebook.video.upload";
constexpr char kIsFan[] = "pages.isFan";

// Tags set by showFacebookDialog; dialogDidSucceed and dialogDidCancel choose what follows by
// them.
constexpr int kLoginDialogTag = 1;
constexpr int kPermissionDialogTag = 2;
constexpr int kStreamDialogTag = 3;

// Compared in dialogDidFailWithError: the first brings the Retry alert, the second a new login
// without an error notice.
constexpr int64_t kNotConnectedToInternet = -1009;
constexpr int64_t kLoadCancelled = -999;

// Automatic new logins allowed in a row before the user is asked.
constexpr int kAutomaticLoginsInARow = 1;

// The maker's page on the social network: a decimal number, or nothing.
std::optional<std::string> pageIdentifier() {
    // Accepted only as a non-empty run of ASCII digits: "12345" passes, while "12a" or "" give
    // nullopt, so no text that is not a number goes into a request or a link.
    std::optional<std::string> id = plat::Settings::shared().string(kPageIdSetting);
    if (!id || id->empty() ||
        !std::all_of(id->begin(), id->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return id;
}

// Strings are taken as they are and integers in decimal, so an integer 0 and a string "0" both
// read as "0". Any other kind of value gives an empty text, which the "0" tests in requestDidLoad
// count as not zero.
std::string textOf(const plat::PropertyValue& value) {
    if (value.isString()) return value.asString();
    if (value.isInteger()) return std::to_string(value.asInteger());
    return {};
}

// The leading whole number of a text, as a phone's integer reading takes it; 0 for none.
int64_t integerOf(const plat::PropertyValue* value) {
    if (!value) return 0;
    if (value->isInteger()) return value->asInteger();
    const std::string text = textOf(*value);
    size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos) return 0;
    // from_chars takes a leading minus but not a plus, so the plus is skipped here: " +42kB" gives
    // 42.
    if (text[start] == '+') ++start;
    int64_t number = 0;
    // Stops at the first non-digit. With no digits, or a number past int64, it leaves number at 0,
    // so "abc" and a 30-digit text both give 0.
    std::from_chars(text.data() + start, text.data() + text.size(), number);
    return number;
}

std::string errorText(const FBError& error) {
    // Starts with a space because callers append it to a localized "Error": code 5 with text "x"
    // gives "Error 5: x".
    return " " + std::to_string(error.code) + ": " + error.localizedDescription;
}

// A setting that is missing or wrong stays so until the user mends the settings file:
// trying again cannot help.
bool isSettingError(const FBError& error) {
    return error.domain == kFBClientErrorDomain &&
           (error.code == kFBErrorSettingMissing || error.code == kFBErrorSettingInvalid);
}

// The whole file, or why it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path, FBError* error) {
    // O_CLOEXEC keeps the descriptor from being inherited by a process started from this one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // Sized from fstat so that one buffer holds the file; the loop fills it in as many reads
        // as the kernel needs.
        std::string bytes(static_cast<size_t>(info.st_size), '\0');
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            // A read interrupted by a signal is tried again; an error or an early end of file
            // stops the loop short.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        ::close(fd);
        // Fewer bytes than fstat reported becomes EIO, so the caller still gets a reason.
        if (done == bytes.size()) return bytes;
        errno = EIO;
    } else if (fd >= 0) {
        ::close(fd);
        // An open descriptor that fails the regular-file check is reported as EISDIR; when open
        // itself failed, its own errno is kept.
        errno = EISDIR;
    }
    *error = {"NSPOSIXErrorDomain", errno, std::strerror(errno), {}};
    return std::nullopt;
}

int64_t fileSize(const std::string& path) {
    struct stat info {};
    // Gives -1 when the file cannot be stat'ed. The limit check then finds no limit of 0 or more
    // below it, so the upload goes on and its own read reports the problem.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// The progress panel's label, its bar at 0, and the bar and the cancel button shown while
// something can be cancelled.
void setProgressLook(FacebookUpload& panel, const std::string& label, bool cancellable) {
    // Localized here, so callers pass the untranslated text.
    panel.facebookProgressLabel->setText(plat::localizedString(label));
    panel.progressViewFacebookUpload->setProgress(0.0f);
    // Hidden while nothing can be cancelled, so the plain "Working..." panel shows only its label.
    panel.progressViewFacebookUpload->setHidden(!cancellable);
    panel.facebookCancelUploadButton->setHidden(!cancellable);
    if (cancellable) panel.facebookCancelUploadButton->setTitle(plat::localizedString("Cancel upload"));
}

void setIdleTimerDisabled(bool disabled) {
    plat::Application::sharedApplication().setIdleTimerDisabled(disabled);
}

} // namespace

// Hears the client for the screen, and forgets the screen in the client's objects when
// it goes, so that nothing answers into a closed screen.
class ShareMainView::FacebookDelegates : public FBSessionDelegate,
                                         public FBRequestDelegate,
                                         public FBDialogDelegate {
  public:
    // Keeps a reference to the screen; it forwards every callback to it and reads it in the
    // destructor.
    explicit FacebookDelegates(ShareMainView& screen) : screen_(screen) {}

    ~FacebookDelegates() override {
        // Each request still pointing at these delegates is detached before it is cancelled, so
        // the cancelled request no longer points at them.
        for (const std::weak_ptr<FBRequest>& weak : requests)
            if (std::shared_ptr<FBRequest> request = weak.lock(); request && request->delegate() == this) {
                request->setDelegate(nullptr);
                request->cancel();
            }
        // The open login, permission or wall-post dialog stops reporting to these delegates.
        if (std::shared_ptr<FBDialog> dialog = screen_.fbDialog_.lock(); dialog && dialog->delegate() == this)
            dialog->setDelegate(nullptr);
        if (screen_.session_) leave(*screen_.session_);
        // Turns the idle timer back on if an upload was still holding it off.
        if (screenKeptOn) setIdleTimerDisabled(false);
    }

    // The idle timer off while the upload runs; the delegates remember it, to switch it
    // back on should the screen go first.
    void keepScreenOn(bool on) {
        // Recorded as well as applied, so the destructor knows whether to undo it.
        screenKeptOn = on;
        setIdleTimerDisabled(on);
    }

    void leave(FBSession& session) {
        auto& list = session.delegates();
        // Erase-remove takes out every entry of these delegates, a duplicate registration
        // included.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // Running requests are dropped from the list as new ones come.
    void track(const std::shared_ptr<FBRequest>& request) {
        // Expired weak pointers are pruned first, so the list grows only by requests that are
        // still alive.
        std::erase_if(requests, [](const std::weak_ptr<FBRequest>& weak) { return weak.expired(); });
        requests.push_back(request);
    }

    // Each callback below is passed unchanged to the screen method of the same name.
    void sessionDidLogin(FBSession& session, uint64_t uid) override { screen_.sessionDidLogin(session, uid); }

    void requestDidLoad(FBRequest& request, const plat::PropertyValue& result) override {
        screen_.requestDidLoad(request, result);
    }
    void requestDidFailWithError(FBRequest& request, const FBError& error) override {
        screen_.requestDidFailWithError(request, error);
    }
    void updateFacebookUploadProgress(float progress) override {
        screen_.updateFacebookUploadProgress(progress);
    }

    void dialogDidSucceed(FBDialog& dialog) override { screen_.dialogDidSucceed(dialog); }
    void dialogDidCancel(FBDialog& dialog) override { screen_.dialogDidCancel(dialog); }
    void dialogDidFailWithError(FBDialog& dialog, const FBError& error) override {
        screen_.dialogDidFailWithError(dialog, error);
    }

    // Weak, so the list neither keeps a finished request alive nor needs to be told when one ends.
    std::vector<std::weak_ptr<FBRequest>> requests;
    bool screenKeptOn = false;

  private:
    ShareMainView& screen_;
};

// ---- Start, panel and login ----

ShareMainView::FacebookDelegates& ShareMainView::facebookDelegates() {
    // Made on first use and kept for the screen's life, so every session, request and dialog
    // reports to this one object and its destructor can reach them all.
    if (!fbDelegates_) fbDelegates_ = std::make_shared<FacebookDelegates>(*this);
    return *fbDelegates_;
}

void ShareMainView::showFacebookUpload() {
    // A fresh start of the flow: the automatic-login count used by facebookLoginAgainAfter begins
    // at 0 again.
    fbAutomaticLogins_ = 0;
    showFacebookBackground();
    // The login 0.2 s later, as after a Retry.
    retryFacebookLogin(false);
}

void ShareMainView::showFacebookBackground() {
    // Not cancellable: nothing runs yet that the cancel button could stop.
    setProgressLook(*facebookBackground_, "Working...", false);
    showPanel(facebookBackground_);
}

void ShareMainView::facebookLogin() {
    // The session is made once per screen and these delegates are registered with it once; later
    // logins reuse it.
    if (!session_) {
        // A missing key or secret stays missing, so that the login dialog names it.
        session_ = FBSession::initWithKey(FBSetting(kFBSettingAPIKey).value_or(""),
                                          FBSetting(kFBSettingAPISecret), std::nullopt);
        session_->delegates().push_back(&facebookDelegates());
    }
    // Already connected: the flow goes straight on, with no dialog.
    if (session_->isConnected()) {
        facebookUserDidLogin();
        return;
    }
    // A restored login reaches sessionDidLogin, which goes on.
    if (session_->resume()) return;
    // Neither connected nor restorable: the login dialog, tagged so that dialogDidSucceed
    // recognises it.
    auto dialog = FBLoginDialog::initWithSession(session_);
    showFacebookDialog(dialog, kLoginDialogTag);
}

void ShareMainView::sessionDidLogin(FBSession&, uint64_t) {
    // A completed login ends the run of automatic logins.
    fbAutomaticLogins_ = 0;
    facebookUserDidLogin();
}

void ShareMainView::facebookUserDidLogin() {
    // The video-site share arrives here from shareToFacebook and only posts the link to the wall.
    // The social-network share first needs the publish permission, whose answer comes to
    // requestDidLoad.
    if (shareType_ == kShareToYouTube)
        facebookStreamPublish();
    else
        facebookHasUserPublishPermissions();
}

std::shared_ptr<FBRequest> ShareMainView::facebookRequest() {
    // Every request reports to the shared delegates and is tracked, so closing the screen cancels
    // any that still run.
    std::shared_ptr<FBRequest> request = FBRequest::requestWithSession(session_.get(), &facebookDelegates());
    facebookDelegates().track(request);
    return request;
}

void ShareMainView::facebookHasUserPublishPermissions() {
    // Asks whether the publish permission is granted; the answer reaches requestDidLoad under
    // kHasAppPermission.
    facebookRequest()->call(kHasAppPermission, {{"ext_perm", kPublishPermission}});
}

void ShareMainView::facebookExtendedPermissions() {
    auto dialog = FBPermissionDialog::initWithSession(session_);
    dialog->setPermission(kPublishPermission);
    showFacebookDialog(dialog, kPermissionDialogTag);
}

void ShareMainView::showFacebookDialog(const std::shared_ptr<FBDialog>& dialog, int tag) {
    dialog->setDelegate(&facebookDelegates());
    dialog->setTag(tag);
    // Kept weakly, so that the delegates' destructor can detach whichever dialog is up.
    fbDialog_ = dialog;
    dialog->show();
}

// ---- Form, limit and upload ----

void ShareMainView::facebookShowUploadView() {
    // The working panel gives way to the form, which stays up until its Close or Upload button is
    // used.
    hidePanel(*facebookBackground_);
    FacebookBeforeUploadView& form = *facebookBeforeUploadView_;
    form.labelDescription->setText(plat::localizedString("Add your comment:"));
    form.closeButton->setTitle(plat::localizedString("Close"));
    form.shareButton->setTitle(plat::localizedString("Upload to Facebook"));
    form.setDelegate(this);
    showPanel(facebookBeforeUploadView_);
    form.setParams(view().get());
}

void ShareMainView::closeFacebookUploadView() {
    hidePanel(*facebookBeforeUploadView_);
    closeShareMainViewWithActionSheetBackOn();
}

void ShareMainView::uploadVideoToFacebook() {
    // The screen stays on from here until the upload ends or fails, is cancelled, or the limit
    // check stops it.
    facebookDelegates().keepScreenOn(true);
    // Read from the form before it is hidden.
    fbTitle_ = facebookBeforeUploadView_->titleView->text();
    fbDescription_ = facebookBeforeUploadView_->descriptionView->text();
    hidePanel(*facebookBeforeUploadView_);
    showFacebookBackground();
    // The limit check comes first; its answer in requestDidLoad decides whether
    // uploadFacebookVideo runs.
    facebookCheckUserVideoLimit();
}

void ShareMainView::facebookCheckUserVideoLimit() {
    setProgressLook(*facebookBackground_, "Checking user upload limit...", true);
    std::shared_ptr<FBRequest> request = facebookRequest();
    // Kept weakly so that cancelFacebookUpload can stop the check.
    fbLimitRequest_ = request;
    request->call(kGetUploadLimits);
}

void ShareMainView::uploadFacebookVideo() {
    // The comment goes out as typed, also when it was left empty.
    FBParams params{{"title", kFixedTitle}, {"description", fbDescription_}};
    setProgressLook(*facebookBackground_, "Uploading video...", true);
    FBError error;
    // The whole video is read into memory and handed to the request as its data part.
    std::optional<std::string> video = readWholeFile(videoPath_, &error);
    if (!video) {
        // A file that cannot be read fails as the upload itself would: facebookRequestFailed turns
        // the idle timer back on and reports the error.
        facebookRequestFailed(kVideoUpload, error);
        return;
    }
    fbUploadRequest_ = facebookRequest();
    fbUploadRequest_->call(kVideoUpload, params, FBData{std::move(*video), videoPath_});
}

void ShareMainView::updateFacebookUploadProgress(float progress) {
    // Reached through the delegates while the upload request sends.
    facebookBackground_->progressViewFacebookUpload->setProgress(progress);
}

void ShareMainView::cancelFacebookUpload() {
    // The limit check may still be running: its answer must not start the upload.
    if (std::shared_ptr<FBRequest> check = fbLimitRequest_.lock()) check->cancel();
    // The upload request is cancelled and let go before the flow restarts; showFacebookUpload then
    // logs in again from the start.
    if (fbUploadRequest_) fbUploadRequest_->cancel();
    fbUploadRequest_.reset();
    facebookDelegates().keepScreenOn(false);
    hidePanel(*facebookBackground_);
    showFacebookUpload();
}

// ---- After the upload or the wall post ----

void ShareMainView::hideFacebookBackground() {
    hidePanel(*facebookBackground_);
    // After the wall post for a video-site share, the video-site result panel comes back.
    if (shareType_ == kShareToYouTube) {
        showPanel(uploadYouTubeFinished_);
        return;
    }
    // Where the app is present (or a web like-link is set), the fan check runs and shows the
    // result panel itself; otherwise the panel and the rate question come from here.
    if (isFacebookApplicationInstalled()) {
        facebookIsUserFan();
        return;
    }
    showFacebookDidFinishUpload();
    if (!hasUserRatedApplication()) showUserApplicationRateDialog();
}

void ShareMainView::facebookIsUserFan() {
    std::shared_ptr<FBRequest> request = facebookRequest();
    std::optional<std::string> page = pageIdentifier();
    if (!page) {
        FBError error;
        // Called only so that it fills error with the setting's problem. That error then goes down
        // the failure path, which for a setting error keeps the result panel under its alert.
        FBSetting(kPageIdSetting, &error);
        facebookRequestFailed(kIsFan, error);
        return;
    }
    request->call(kIsFan, {{"page_id", *page}});
}

bool ShareMainView::isFacebookApplicationInstalled() const {
    // A configured like-link overrides detection: "0" means never, and a web link means always.
    const AppsGridNews::Text& link = AppsGridNews::sharedAppsGridNews().fbLikeLink();
    if (link && *link == "0") return false;
    if (link && link->starts_with("http")) return true;
    // With neither, the flow depends on whether the social network's URL scheme can be opened.
    return plat::canOpenURL("fb://");
}

void ShareMainView::showDidFinishedUpload() {
    // The fan check ends here. A social-network share gets its result panel; a video-site share
    // goes back through hideFacebookBackground to the video-site panel.
    if (shareType_ == kShareToFacebook)
        showFacebookDidFinishUpload();
    else
        hideFacebookBackground();
}

void ShareMainView::showFacebookDidFinishUpload() {
    // Passed to ZIZodureduv each time this panel is shown.
    ZIZodureduv::event(AnalyticsEvents::kShareVideoToFacebook);
    FacebookUploadFinished& panel = *facebookUploadFinished_;
    panel.labelTitle->setText(plat::localizedString("Your video was uploaded to Facebook."));
    panel.buttonSendViaEmail->setTitle(plat::localizedString("Send via email"));
    panel.buttonClose->setTitle(plat::localizedString("Close"));
    showPanel(facebookUploadFinished_);
}

void ShareMainView::closeFacebookUploadFinish() {
    hidePanel(*facebookUploadFinished_);
    closeModalDialog();
}

void ShareMainView::openFacebookLikeLink() {
    const AppsGridNews::Text& like = AppsGridNews::sharedAppsGridNews().fbLikeLink();
    // An empty or missing configured link falls back to the profile format.
    std::string link = like && !like->empty() ? *like : kPageLikeLinkFormat;
    if (const size_t at = link.find("%@"); at != std::string::npos) {
        std::optional<std::string> page = pageIdentifier();
        if (!page) return; // no page to point at
        link.replace(at, 2, *page);
    }
    plat::openURL(link);
}

// ---- The wall post of the video-site link ----

void ShareMainView::shareToFacebook() {
    // Entered from the video-site result panel. The login count restarts, and after login
    // facebookUserDidLogin goes to the wall post.
    fbAutomaticLogins_ = 0;
    hidePanel(*uploadYouTubeFinished_);
    showFacebookBackground();
    facebookLogin();
}

std::string ShareMainView::facebookStreamAttachment() const {
    // Each list stops at its first missing value.
    plat::PropertyValue::Dictionary attachment{{"name", ytTitle_}};
    if (!youtubeVideoUrl_.empty()) {
        attachment["caption"] = youtubeVideoUrl_;
        attachment["href"] = youtubeVideoUrl_;
        attachment["description"] = ytDescription_;
        if (!youtubeVideoThumbUrl_.empty() || !youtubeVideoSwfUrl_.empty()) {
            plat::PropertyValue::Dictionary media{{"type", "flash"}};
            if (!youtubeVideoThumbUrl_.empty()) {
                media["imgsrc"] = youtubeVideoThumbUrl_;
                if (!youtubeVideoSwfUrl_.empty()) media["swfsrc"] = youtubeVideoSwfUrl_;
            }
            attachment["media"] = plat::PropertyValue::Array{plat::PropertyValue(std::move(media))};
        }
    }
    // A value the JSON writer refuses still gives an empty object rather than no attachment.
    return plat::jsonText(plat::PropertyValue(std::move(attachment))).value_or("{}");
}

void ShareMainView::facebookStreamPublish() {
    // Tagged so that a success leads, in dialogDidSucceed, to the fan check or the result panel.
    auto dialog = FBStreamDialog::initWithSession(session_);
    dialog->setUserMessagePrompt(plat::localizedString("Add your comment:"));
    dialog->setAttachment(facebookStreamAttachment());
    showFacebookDialog(dialog, kStreamDialogTag);
}

// ---- Answers ----

void ShareMainView::requestDidLoad(FBRequest& request, const plat::PropertyValue& result) {
    // A request without a method name gets an empty one, which matches no branch, so its answer is
    // ignored.
    const std::string method = request.method().value_or("");
    if (method == kHasAppPermission) {
        // Only a "0", as text or integer, means not granted; any other answer is taken as granted.
        if (textOf(result) == "0")
            facebookExtendedPermissions();
        else
            facebookShowUploadView();
    } else if (method == kGetUploadLimits) {
        // A missing size reads as 0, so any non-empty video fails the check. With a limit of
        // 1048576 and a 2000000-byte file, the alert shows and the flow goes back to the share
        // sheet.
        if (integerOf(result.find("size")) < fileSize(videoPath_)) {
            facebookDelegates().keepScreenOn(false);
            // Made with no delegate, so its dismissal leads to nothing here.
            plat::AlertView::create(
                plat::localizedString("Info"),
                plat::localizedString("Can not upload to Facebook. Video size exceeds your "
                                      "Facebook upload limit. To increase video upload limits, "
                                      "you can verify your account with Facebook"),
                nullptr, plat::localizedString("OK"))
                ->show();
            hidePanel(*facebookBackground_);
            closeShareMainViewWithActionSheetBackOn();
        } else {
            uploadFacebookVideo();
        }
    } else if (method == kVideoUpload) {
        // The upload is over: the request is let go and the screen may sleep again.
        fbUploadRequest_.reset();
        facebookDelegates().keepScreenOn(false);
        // Link and thumbnail are taken only when the answer carries them; otherwise the earlier
        // values stay.
        if (const plat::PropertyValue* link = result.find("link")) facebookVideoUrl_ = textOf(*link);
        if (const plat::PropertyValue* thumb = result.find("src_big"))
            facebookVideoThumbUrl_ = textOf(*thumb);
        hideFacebookBackground();
    } else if (method == kIsFan) {
        // The result panel comes first, so the fan or rate question shows over it.
        showDidFinishedUpload();
        // Not yet a fan: the question is tagged so that its answer reaches the screen's alert
        // handling. A fan gets the rate question instead, if not yet rated.
        if (textOf(result) == "0") {
            auto alert =
                plat::AlertView::create(kFixedTitle, plat::localizedString("Become a fan on Facebook?"), this,
                                        plat::localizedString("NO"), {plat::localizedString("YES")});
            alert->setTag(kAlertBecomeFan);
            alert->show();
        } else if (!hasUserRatedApplication()) {
            showUserApplicationRateDialog();
        }
    }
}

void ShareMainView::requestDidFailWithError(FBRequest& request, const FBError& error) {
    facebookRequestFailed(request.method().value_or(""), error);
}

void ShareMainView::facebookRequestFailed(const std::string& method, const FBError& error) {
    // Only the limit check and the upload keep the screen on, so only their failures release it.
    if (method == kVideoUpload || method == kGetUploadLimits) {
        fbUploadRequest_.reset();
        facebookDelegates().keepScreenOn(false);
    }
    // A setting error gets its own alert and ends the flow. Any other error goes to
    // showFailedRequestAlert with the method's name and the error code.
    if (isSettingError(error)) {
        showFacebookSettingError(error);
        if (method == kIsFan) {
            // The video is up: its result panel stays, under the alert.
            showDidFinishedUpload();
            return;
        }
        hidePanel(*facebookBackground_);
        leaveFacebookFlow();
        return;
    }
    showFailedRequestAlert(method, static_cast<int>(error.code), error.localizedDescription);
}

void ShareMainView::showFacebookSettingError(const FBError& error) {
    plat::AlertView::create(plat::localizedString("Error"), plat::localizedString("Error") + errorText(error),
                            nullptr, plat::localizedString("OK"))
        ->show();
}

void ShareMainView::leaveFacebookFlow() {
    // A video-site share closes the whole screen; the other shares go back to the share sheet.
    if (shareType_ == kShareToYouTube)
        closeModalDialog();
    else
        closeShareMainViewWithActionSheetBackOn();
}

// ---- Dialog outcomes ----

void ShareMainView::detachFacebookDialog(FBDialog& dialog) {
    // The delegates also leave the dialog's session, so no later session callback reaches the
    // screen.
    if (fbDelegates_ && dialog.session()) fbDelegates_->leave(*dialog.session());
    dialog.setDelegate(nullptr);
    hidePanel(*facebookBackground_);
}

void ShareMainView::dialogDidSucceed(FBDialog& dialog) {
    switch (dialog.tag()) {
    case kLoginDialogTag:
        // A login dialog that succeeds with no session in its answer becomes an error. The login
        // is then tried again without a notice.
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
        // Granted: the permission check runs again, and its answer decides the next step.
        fbAutomaticLogins_ = 0;
        facebookHasUserPublishPermissions();
        break;
    case kStreamDialogTag:
        fbAutomaticLogins_ = 0;
        // The same choice hideFacebookBackground makes: the fan check where the app is present,
        // the result panel otherwise.
        if (isFacebookApplicationInstalled())
            facebookIsUserFan();
        else
            hideFacebookBackground();
        break;
    default:
        break;
    }
}

void ShareMainView::dialogDidCancel(FBDialog& dialog) {
    detachFacebookDialog(dialog);
    // The permission dialog appears only for the social-network share, so a refusal goes back to
    // the share sheet with a warning.
    if (dialog.tag() == kPermissionDialogTag) {
        plat::AlertView::create(
            plat::localizedString("Warning"),
            plat::localizedString("You cannot publish post because you did not grant facebook "
                                  "special permissions or Facebook error occured"),
            nullptr, plat::localizedString("OK"))
            ->show();
        closeShareMainViewWithActionSheetBackOn();
    } else {
        // Any other cancelled dialog leaves the way its share type does.
        leaveFacebookFlow();
    }
}

void ShareMainView::dialogDidFailWithError(FBDialog& dialog, const FBError& error) {
    if (isSettingError(error)) {
        // One alert, and no login again: it would fail the same way.
        detachFacebookDialog(dialog);
        showFacebookSettingError(error);
        leaveFacebookFlow();
        return;
    }
    // No connection: the user picks Retry or Cancel, answered through the alert's tag, and the
    // automatic-login count is left as it is.
    if (error.code == kNotConnectedToInternet) {
        auto alert = plat::AlertView::create(
            plat::localizedString("Error"), plat::localizedString("Error") + errorText(error), this,
            plat::localizedString("Cancel"), {plat::localizedString("Retry")});
        alert->setTag(kAlertDialogNotConnected);
        alert->show();
        return;
    }
    // A cancelled load logs in again without an error notice; any other failure also shows one.
    facebookLoginAgainAfter(error, error.code != kLoadCancelled);
}

void ShareMainView::facebookLoginAgainAfter(const FBError& error, bool alsoShowError) {
    // An expired session gets its own plain message; other errors show their code and text.
    const std::string message = error.code == kFBErrorSessionExpired
                                    ? plat::localizedString("Your session has expired. Please login.")
                                    : plat::localizedString("Error") + errorText(error);
    // The notice of the login tried again gives way to what follows it: one alert for
    // one failure.
    if (std::shared_ptr<plat::AlertView> notice = fbLoginNotice_.lock())
        notice->dismissWithClickedButtonIndex(notice->cancelButtonIndex(), false);
    // With kAutomaticLoginsInARow at 1, the first failure raises the count to 1 and logs in again
    // by itself. A second failure before any success finds 1 ≥ 1 and asks instead.
    if (fbAutomaticLogins_ >= kAutomaticLoginsInARow) {
        // Logging in again by itself could go on for ever against a server that keeps
        // failing: the user chooses now.
        auto alert =
            plat::AlertView::create(plat::localizedString("Error"), message, this,
                                    plat::localizedString("Cancel"), {plat::localizedString("Retry")});
        alert->setTag(kAlertDialogNotConnected);
        alert->show();
        return;
    }
    ++fbAutomaticLogins_;
    if (alsoShowError) {
        hidePanel(*facebookBackground_);
        // Tag 0: its dismissal does nothing, and it goes with the screen (shown first, so
        // that a login failing at once replaces it).
        auto notice = plat::AlertView::create(plat::localizedString("Error"), message, this,
                                              plat::localizedString("OK"));
        notice->show();
        // Remembered weakly, so that the next failure can dismiss it.
        fbLoginNotice_ = notice;
    }
    facebookLogin();
}

// ---- Logout of every sharing site ----

bool ShareMainView::logoutFromAllSites() {
    // Each step is called before the && in its expression, so a failing step does not skip the
    // later ones; the result is true only when all three succeeded.
    bool forgotten = UserCredentials::forget();
    std::shared_ptr<FBSession> session = FBSession::init();
    forgotten = session->logout() && forgotten;
    forgotten = plat::HTTPCookieStorage::shared().save() && forgotten;
    return forgotten;
}
