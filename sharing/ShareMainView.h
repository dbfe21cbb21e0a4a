// The sharing screen: a modal screen that turns the take into a video and runs the share
// flow of its type, laying its panels over its view. Here: the screen's fields, its
// interface file with the panels, its set-up, orientations, how a panel is shown and
// hidden, the conversion (ShareMainViewConversion.cpp), the two ways out and the one
// handler of its alerts (ShareMainViewAlerts.cpp); each flow adds its steps in a file of
// its own.
#pragma once

#include "platform/graphics/Image.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/YouTubeService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "recording/AnimRecording.h"
#include "sharing/SharePanels.h"
#include "sharing/VideoSite/YouTubeUpload.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class FacebookBeforeUploadView;
class FBSession;
class FBRequest;
class FBDialog;
struct FBError;
namespace plat {
class PropertyValue;
}

// The main screen's side of the sharing screen. Informal: every message defaults to doing
// nothing, which is what a delegate that does not answer it gets.
class ShareMainViewDelegate {
  public:
    virtual ~ShareMainViewDelegate() = default;
    // Phone: show the share sheet again.
    virtual void showActionSheet() {}
    // Tablet: show the share sheet again on the next turn of the main run loop.
    virtual void showActionSheetIpadOnMainThread() {}
    // The screen closed for good: resume normal operation.
    virtual void shareMainViewDidClose() {}
    // Phone: the picture behind the panels; nullptr means the characters' resting pose.
    virtual plat::ImageRef getAnimationImage() const { return nullptr; }
};

class ShareMainView : public plat::ViewController,
                      public plat::AlertViewDelegate,
                      public ConvertProgressReceiver,
                      public plat::MailComposeViewControllerDelegate {
  public:
    // What the screen shares; set once, before it is shown.
    enum ShareType : int32_t {
        kShareToYouTube = 1,
        kShareToFacebook = 2,
        kShareByEmail = 3,
        kSaveToPhotos = 4,
    };

    // "ShareMainView" on a phone, "ShareMainViewIpad" on a tablet.
    static const char* interfaceFileName(bool tablet);
    explicit ShareMainView(std::string nibName);
    ~ShareMainView() override;

    void bindInterface(plat::InterfaceBindings& bindings) override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) const override;

    // A panel or form comes on top of the screen's view with a clear background; hiding
    // takes it out again. The same panel object serves every showing.
    void showPanel(const std::shared_ptr<plat::View>& panel);
    static void hidePanel(plat::View& panel);

    // Actions of the interface files' buttons, for the flows to fill in.
    virtual void hideShareToYouTubeAndCloseModalView();
    virtual void stopUploadClicked();
    virtual void closeUploadYouTubeFinished();
    virtual void shareToFacebook();
    virtual void showSendMail();
    virtual void cancelFacebookUpload();
    virtual void closeFacebookUploadFinish();

    // ---- The screen itself: conversion, the two ways out, the one alert handler ----
    // Tags of the screen's alerts (4 is not used).
    enum AlertTag : int32_t {
        kAlertFacebookUploadFailed = 1,
        kAlertUploadLimitFailed = 2,
        kAlertPermissionCheckFailed = 3,
        kAlertSessionExpired = 5,
        kAlertDialogNotConnected = 6,
        kAlertBecomeFan = 7,
        kAlertCannotSendMail = 8,
        kAlertMailSent = 9,
        kAlertMailSaved = 10,
        kAlertMailFailed = 11,
        kAlertRateApplication = 12,
        kAlertFanCheckFailed = 13,
        kAlertSaveToPhotosFailed = 14,
        kAlertSavedToPhotos = 15,
        kAlertVideoConvertFailed = 16,
        kAlertVideoSiteNotSetUp = 17,
    };
    // The social network's answer to an expired session.
    static constexpr int kSessionExpiredErrorCode = 102;
    // How long the finished conversion stays on show before the flow starts.
    static constexpr double kConvertedPause = 0.3;
    // The delay before a retried social-network login.
    static constexpr double kRetryLoginDelay = 0.2;

    // Forgets every stored sharing login: the video site's credentials (store entry and
    // older file) and the social network's saved session and login cookies. True when
    // every one of them is gone.
    static bool logoutFromAllSites();

    // Conversion: the panel over the view, the take's export on a thread of its own, the
    // flow of the share type (or alert 16) once it is done.
    void convertAndSave();
    // The conversion's thread: the take's export, reporting its progress to the screen.
    void convertAndSaveInBackground();
    void updateConvertProgress(float progress) override;
    void doneConvertingVideo();
    void showSavingToPhotos();
    void hideSavingToPhotos();
    void showVideoConvertFailedMsg();
    // The export runs (or ran) on its thread.
    bool isConverting() const { return converting_; }

    // Both ways out first drop what the screen still has queued: its delayed steps and
    // the alerts it would answer (its messages without a delegate stay for the user).
    // Back to the main screen's share sheet, the video kept for the next share action.
    void closeShareMainViewWithActionSheetBackOn();
    // Closed for good: the take's export folder goes with the screen.
    void closeModalDialog();
    // Dismissed without animation.
    void cancelModalDialog();

    // The one dismissal handler of every alert the screen is the delegate of.
    void alertView(plat::AlertView& alert, int buttonIndex);
    void alertViewDidDismissWithButtonIndex(plat::AlertView& alert, int buttonIndex) override;
    // A failed social-network request's alert: tag by the request's method, except that an
    // expired session (code 102) is always tag 5; 0 for a method without one.
    static int32_t failedRequestAlertTag(const std::string& method, int errorCode);
    // Shows that alert ("Cancel", "Retry") with the screen as delegate; returns it.
    std::shared_ptr<plat::AlertView> showFailedRequestAlert(const std::string& method, int errorCode,
                                                            const std::string& description);

    // The flows' steps the screen calls; each flow defines its own (its own file).
    virtual void showYouTubeUpload();
    virtual void showFacebookUpload();
    virtual void facebookLogin();
    virtual void showDidFinishedUpload();
    virtual void openFacebookLikeLink();

  private:
    void retryFacebookLogin(bool logoutFirst);
    void dropQueuedWork();
    bool converting_ = false;

  public:
    // ---- Fields ----
    const std::string& videoPath() const { return videoPath_; }
    const std::string& imagePath() const { return imagePath_; }
    void setImagePath(std::string path) { imagePath_ = std::move(path); }
    const std::shared_ptr<ShareToYouTube>& shareToYouTube() const { return shareToYouTube_; }
    const std::shared_ptr<YouTubeUpload>& youtubeupload() const { return youtubeupload_; }
    void setYoutubeupload(std::shared_ptr<YouTubeUpload> form) { youtubeupload_ = std::move(form); }
    const std::shared_ptr<FBSession>& session() const { return session_; }
    void setSession(std::shared_ptr<FBSession> session) { session_ = std::move(session); }
    ShareMainViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ShareMainViewDelegate* delegate) { delegate_ = delegate; }
    const std::string& youtubeVideoUrl() const { return youtubeVideoUrl_; }
    void setYoutubeVideoUrl(std::string url) { youtubeVideoUrl_ = std::move(url); }
    const std::string& youtubeVideoSwfUrl() const { return youtubeVideoSwfUrl_; }
    void setYoutubeVideoSwfUrl(std::string url) { youtubeVideoSwfUrl_ = std::move(url); }
    const std::string& youtubeVideoThumbUrl() const { return youtubeVideoThumbUrl_; }
    void setYoutubeVideoThumbUrl(std::string url) { youtubeVideoThumbUrl_ = std::move(url); }
    int32_t shareType() const { return shareType_; }
    void setShareType(int32_t type) { shareType_ = type; }
    // The image types 5 to 7, which this program never sets.
    bool isShareImageMode() const { return shareType_ >= 5 && shareType_ <= 7; }
    // What is shared, in words: "image" for the image types, else "video".
    std::string getShareObjectTypeString() const;
    const std::string& facebookVideoUrl() const { return facebookVideoUrl_; }
    void setFacebookVideoUrl(std::string url) { facebookVideoUrl_ = std::move(url); }
    const std::string& facebookVideoThumbUrl() const { return facebookVideoThumbUrl_; }
    void setFacebookVideoThumbUrl(std::string url) { facebookVideoThumbUrl_ = std::move(url); }
    const std::string& fbTitle() const { return fbTitle_; }
    void setFbTitle(std::string title) { fbTitle_ = std::move(title); }
    const std::string& fbDescription() const { return fbDescription_; }
    void setFbDescription(std::string description) { fbDescription_ = std::move(description); }
    const std::shared_ptr<FBRequest>& fbUploadRequest() const { return fbUploadRequest_; }
    void setFbUploadRequest(std::shared_ptr<FBRequest> request) { fbUploadRequest_ = std::move(request); }
    const std::string& ytUsername() const { return ytUsername_; }
    void setYtUsername(std::string name) { ytUsername_ = std::move(name); }
    const std::string& ytPassword() const { return ytPassword_; }
    void setYtPassword(std::string password) { ytPassword_ = std::move(password); }
    const std::string& ytTitle() const { return ytTitle_; }
    void setYtTitle(std::string title) { ytTitle_ = std::move(title); }
    const std::string& ytDescription() const { return ytDescription_; }
    void setYtDescription(std::string description) { ytDescription_ = std::move(description); }
    const std::shared_ptr<plat::ImageView>& backgroundImage() const { return backgroundImage_; }
    const std::shared_ptr<FacebookBeforeUploadView>& facebookBeforeUploadView() const {
        return facebookBeforeUploadView_;
    }
    void setFacebookBeforeUploadView(std::shared_ptr<FacebookBeforeUploadView> form) {
        facebookBeforeUploadView_ = std::move(form);
    }
    const std::shared_ptr<FacebookUploadFinished>& facebookUploadFinished() const {
        return facebookUploadFinished_;
    }
    const std::shared_ptr<ConvertingVideoView>& convertingVideoView() const { return convertingVideoView_; }
    const std::shared_ptr<YouTubeUploadProgress>& youTubeUploadProgress() const {
        return youTubeUploadProgress_;
    }
    const std::shared_ptr<YouTubeUploadFinished>& uploadYouTubeFinished() const {
        return uploadYouTubeFinished_;
    }
    const std::shared_ptr<FacebookUpload>& facebookBackground() const { return facebookBackground_; }

    // ---- Photos, e-mail, the rate question and the video-link registration ----
    // Saving the video into the videos folder; the completion, then one of the two endings
    // (alert 15 or alert 14 with the reason).
    virtual void saveToPhotos();
    void video(const std::string& videoPath, const std::optional<plat::PhotoLibraryError>& error);
    void doneSavingToPhotos();
    void errorSavingToPhotos(const std::string& message);
    // The e-mail share: the video as an attachment, the composer shown 0.3 s later (alert 8
    // when no mail can be sent).
    virtual void showSendMailWithAttachment();
    void showMailFormWithAttachment(const std::shared_ptr<plat::MailComposeViewController>& composer);
    // Both mails' results: alerts 9, 10 and 11, the composer dismissed 0.5 s later.
    void mailComposeController(plat::MailComposeViewController& controller, plat::MailComposeResult result,
                               const std::optional<plat::MailComposeError>& error) override;
    // Dismiss the composer without animation; the first then goes back to the share sheet
    // for the e-mail share.
    void sendMailDismissMailDialog(plat::MailComposeViewController& controller);
    void sendMailDismissMailDialogNoSheet(plat::MailComposeViewController& controller);
    // The rate question (alert 12, "No Thanks" or "Rate It!").
    virtual void showUserApplicationRateDialog();
    // The answers are kept in "properties.plist" in the documents folder.
    virtual void userWasAskedToRateApplication(bool rated);
    virtual bool hasUserRatedApplication();
    // The store's review page of this edition, opened outside; nothing while its settings
    // are missing.
    virtual void openApplicationReviewPage();
    static std::optional<std::string> applicationReviewPageURL();
    // Registers an uploaded video's link with the maker's server, from a worker thread;
    // nothing is shown and nothing waits for it. Skipped while the server's settings are
    // missing.
    static void registerVideoLink(const std::string& videoUrl);
    // An alert with one "OK" button; tag 0 makes one without a delegate, whose dismissal
    // does nothing.
    void showOkAlert(const std::string& title, const std::string& message, int tag);

    // ---- Video-site upload (ShareMainViewYouTube.cpp) ----
    // The form's outlet and actions in the interface files.
    void bindYouTubeUpload(plat::InterfaceBindings& bindings);
    // (showYouTubeUpload, above: the form over the screen with its captions, the stored
    // login, the fixed title and the description as last typed.)
    // Takes the form's values for this attempt, shows the progress panel and uploads.
    void showYouTubeUploadProgress();
    // Uploads the take's video with the kept values.
    void shareVideo();
    void uploadVideoFileWithUserName(const std::string& username, const std::string& password,
                                     const std::string& videoPath, const std::string& title,
                                     const std::string& category, const std::string& description,
                                     const std::string& keywords);
    // The data-API client of the whole run, logged in as `user` when both are non-empty.
    static plat::YouTubeService& youTubeServiceWithUser(const std::string& user, const std::string& pass);
    // Lets the run's client go, so the next use makes a new one, as in a new process. For
    // tests; uploads under way go on.
    static void resetYouTubeService();
    // Progress of the upload: the panel's bar shows delivered / total.
    void ticket(plat::YouTubeServiceTicket& ticket, uint64_t deliveredBytes, uint64_t totalBytes);
    // The upload's end: the new entry, or the error shown in an alert.
    void uploadTicket(plat::YouTubeServiceTicket& ticket, const plat::YouTubeEntry* entry,
                      const plat::YouTubeError* error);
    void hideUploadProgress();
    void closeUploadToYouTubeOnErrorView();
    // The result panel.
    void closeUploadToYouTubeViews();
    // The form's close button: back to the sheet.
    void closeYouTubeUpload();
    // The quoted value after `startString`, up to `endString` (see YouTubeAnswers.h).
    static std::optional<std::string> getSubstring(const std::string& startString,
                                                   const std::string& endString, const std::string& content);
    // The keywords every upload carries, as one comma-separated text.
    static std::string youTubeKeywords();

  private:
    // The self link's entry text, fetched off the main thread, read into the links.
    void readUploadedEntry(const plat::YouTubeEntry& entry);
    void uploadedEntryRead(const std::optional<std::string>& entryText, const std::string& firstLink);
    std::unique_ptr<YouTubeUploadDelegate> youTubeFormReplies_;
    // Cancels a running upload when the screen goes.
    struct RunningUpload {
        std::weak_ptr<plat::YouTubeServiceTicket> ticket;
        ~RunningUpload();
    } runningUpload_;
    // ---- end of video-site upload ----

  protected:
    // The take's video file, set when the screen is made.
    std::string videoPath_;
    std::string imagePath_;
    std::shared_ptr<ShareToYouTube> shareToYouTube_;
    std::shared_ptr<YouTubeUpload> youtubeupload_;
    std::shared_ptr<FBSession> session_;
    ShareMainViewDelegate* delegate_ = nullptr;
    std::string youtubeVideoUrl_;
    std::string youtubeVideoSwfUrl_;
    std::string youtubeVideoThumbUrl_;
    int32_t shareType_ = 0;
    std::string facebookVideoUrl_;
    std::string facebookVideoThumbUrl_;
    std::string fbTitle_;
    std::string fbDescription_;
    std::shared_ptr<FBRequest> fbUploadRequest_;
    std::string ytUsername_;
    std::string ytPassword_; // kept for the current attempt only, never written anywhere
    std::string ytTitle_;
    std::string ytDescription_;
    // The running video-site upload, not kept alive by the screen.
    std::weak_ptr<void> uploadTicket_;
    std::shared_ptr<plat::ImageView> backgroundImage_;
    std::shared_ptr<FacebookBeforeUploadView> facebookBeforeUploadView_;
    std::shared_ptr<FacebookUploadFinished> facebookUploadFinished_;
    std::shared_ptr<ConvertingVideoView> convertingVideoView_;
    std::shared_ptr<YouTubeUploadProgress> youTubeUploadProgress_;
    std::shared_ptr<YouTubeUploadFinished> uploadYouTubeFinished_;
    std::shared_ptr<FacebookUpload> facebookBackground_;

    // ---- Sharing on the social network (ShareMainViewFacebook.cpp) ----
  public:
    void showFacebookBackground();
    // Removes the progress panel and takes the step after the upload or the wall post.
    void hideFacebookBackground();
    void facebookUserDidLogin();
    void facebookHasUserPublishPermissions();
    void facebookExtendedPermissions();
    void facebookShowUploadView();
    // The form's upload button.
    void uploadVideoToFacebook();
    void facebookCheckUserVideoLimit();
    void uploadFacebookVideo();
    void facebookIsUserFan();
    void showFacebookDidFinishUpload();
    void facebookStreamPublish();
    // Whether the social network can be opened here: from the grid's like link, else
    // whether the URL opener takes "fb://".
    bool isFacebookApplicationInstalled() const;
    void updateFacebookUploadProgress(float progress);
    // The form's close button.
    void closeFacebookUploadView();
    // The attachment of the wall post of the video-site link, as JSON text.
    std::string facebookStreamAttachment() const;

    // The social-network client's callbacks.
    void sessionDidLogin(FBSession& session, uint64_t uid);
    void requestDidLoad(FBRequest& request, const plat::PropertyValue& result);
    void requestDidFailWithError(FBRequest& request, const FBError& error);
    void dialogDidSucceed(FBDialog& dialog);
    void dialogDidCancel(FBDialog& dialog);
    void dialogDidFailWithError(FBDialog& dialog, const FBError& error);

    // The social-network dialog on show, if any (tag 1 login, 2 permission, 3 wall post).
    std::shared_ptr<FBDialog> facebookDialog() const { return fbDialog_.lock(); }

  private:
    class FacebookDelegates;
    FacebookDelegates& facebookDelegates();
    // A new request on the screen's session, answering to the screen.
    std::shared_ptr<FBRequest> facebookRequest();
    void facebookRequestFailed(const std::string& method, const FBError& error);
    // A failure after which the flow would log in again by itself: once in a row it does,
    // after that the user chooses.
    void facebookLoginAgainAfter(const FBError& error, bool alsoShowError);
    void showFacebookDialog(const std::shared_ptr<FBDialog>& dialog, int tag);
    void detachFacebookDialog(FBDialog& dialog);
    // A missing or invalid setting: one "OK" alert; trying again cannot help.
    void showFacebookSettingError(const FBError& error);
    // The way out of a flow that cannot go on: for the wall post the screen closes, else
    // back to the sheet.
    void leaveFacebookFlow();

    std::weak_ptr<FBRequest> fbLimitRequest_;
    // The notice of a failure after which the login is tried again by itself.
    std::weak_ptr<plat::AlertView> fbLoginNotice_;
    std::weak_ptr<FBDialog> fbDialog_;
    int fbAutomaticLogins_ = 0;
    // Last, so that it goes first and finds the dialog and the session still there.
    std::shared_ptr<FacebookDelegates> fbDelegates_;
    // ---- end of the social network ----
};
