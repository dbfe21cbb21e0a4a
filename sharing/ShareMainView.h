// The sharing screen: a modal screen that turns the take into a video and runs the share
// flow of its type, laying its panels over its view. The screen is the front that the main
// screen, the interface files and the forms talk to: it holds the interface file's panels
// and forms, sets itself up, shows and hides a panel, and has the two ways out and the one
// handler of its alerts (ShareMainViewAlerts.cpp). Each flow is the job of a small object
// it owns; the screen's members of that flow hand over to that object, whose header says
// what they do:
//
//   VideoConversion        the take made into a video, then the flow of the share type
//   VideoSiteFlow          the video-site upload: form, progress, links, result panel
//   SocialNetworkFlow      the social network: login, permission, form, upload, fan question,
//                          the wall post of the video-site link
//   MailFlow               the video mailed as an attachment, the result panels' link mail
//   PhotosFlow             the video saved into the videos folder
//   RateQuestion           the rate-this-application question and its stored answers
//
// An uploaded video's link is sent to the maker's server by VideoLinkRegistration, a
// static function with nothing to own.
//
// A flow takes a step of another flow, and every step the screen declares virtual,
// through the screen. Every delayed call of the flows aims at the screen and every alert
// that is answered has the screen as delegate, so that both ways out drop them all. Main
// thread only, but for the conversion's thread (VideoConversion.h).
#pragma once

#include "platform/graphics/Image.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/YouTubeService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "sharing/MailFlow.h"
#include "sharing/PhotosFlow.h"
#include "sharing/RateQuestion.h"
#include "sharing/SharePanels.h"
#include "sharing/SocialNetworkFlow.h"
#include "sharing/VideoConversion.h"
#include "sharing/VideoLinkRegistration.h"
#include "sharing/VideoSite/YouTubeUpload.h"
#include "sharing/VideoSiteFlow.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class FacebookBeforeUploadView;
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

class ShareMainView : public plat::ViewController, public plat::AlertViewDelegate {
  public:
    // What the screen shares; set once, before it is shown.
    enum ShareType : int32_t {
        kShareToYouTube = 1,
        kShareToFacebook = 2,
        kShareByEmail = 3,
        kSaveToPhotos = 4,
    };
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

    // ---- The screen itself (ShareMainView.cpp) ----
    // "ShareMainView" on a phone, "ShareMainViewIpad" on a tablet.
    static const char* interfaceFileName(bool tablet);
    // Shares the take's video.
    explicit ShareMainView(std::string nibName);
    // Shares the video at `videoPath` instead.
    ShareMainView(std::string nibName, std::string videoPath);
    ~ShareMainView() override;

    void bindInterface(plat::InterfaceBindings& bindings) override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) const override;

    // A panel or form comes on top of the screen's view with a clear background; hiding
    // takes it out again. The same panel object serves every showing.
    void showPanel(const std::shared_ptr<plat::View>& panel);
    static void hidePanel(plat::View& panel);

    // Both ways out first drop what the screen still has queued: its delayed steps and
    // the alerts it would answer (its messages without a delegate stay for the user).
    // Back to the main screen's share sheet, the video kept for the next share action.
    void closeShareMainViewWithActionSheetBackOn();
    // Closed for good: the take's export folder goes with the screen.
    void closeModalDialog();
    // Dismissed without animation.
    void cancelModalDialog();
    // The interface file's action for closeModalDialog.
    virtual void hideShareToYouTubeAndCloseModalView();

    // Forgets every stored sharing login: the video site's credentials (store entry and
    // older file) and the social network's saved session and login cookies. True when
    // every one of them is gone.
    static bool logoutFromAllSites();

    // ---- Its alerts (ShareMainViewAlerts.cpp) ----
    // The one dismissal handler of every alert the screen is the delegate of.
    void alertView(plat::AlertView& alert, int buttonIndex);
    void alertViewDidDismissWithButtonIndex(plat::AlertView& alert, int buttonIndex) override;
    // A failed social-network request's alert: tag by the request's method, except that an
    // expired session (code 102) is always tag 5; 0 for a method without one.
    static int32_t failedRequestAlertTag(const std::string& method, int errorCode);
    // Shows that alert ("Cancel", "Retry") with the screen as delegate; returns it.
    std::shared_ptr<plat::AlertView> showFailedRequestAlert(const std::string& method, int errorCode,
                                                            const std::string& description);
    // An alert with one "OK" button; tag 0 makes one without a delegate, whose dismissal
    // does nothing.
    void showOkAlert(const std::string& title, const std::string& message, int tag);

    // ---- Conversion: VideoConversion ----
    void convertAndSave() { conversion_->convertAndSave(); }
    void convertAndSaveInBackground() { conversion_->convertAndSaveInBackground(); }
    void updateConvertProgress(float progress) { conversion_->updateConvertProgress(progress); }
    void doneConvertingVideo() { conversion_->doneConvertingVideo(); }
    void showSavingToPhotos() { conversion_->showSavingToPhotos(); }
    void hideSavingToPhotos() { conversion_->hideSavingToPhotos(); }
    void showVideoConvertFailedMsg() { conversion_->showVideoConvertFailedMsg(); }
    bool isConverting() const { return conversion_->isConverting(); }

    // ---- Video-site upload: VideoSiteFlow ----
    virtual void showYouTubeUpload() { videoSite_->showYouTubeUpload(); }
    void showYouTubeUploadProgress() { videoSite_->showYouTubeUploadProgress(); }
    void shareVideo() { videoSite_->shareVideo(); }
    void uploadVideoFileWithUserName(const std::string& username, const std::string& password,
                                     const std::string& videoPath, const std::string& title,
                                     const std::string& category, const std::string& description,
                                     const std::string& keywords) {
        videoSite_->uploadVideoFileWithUserName(username, password, videoPath, title, category, description,
                                                keywords);
    }
    static plat::YouTubeService& youTubeServiceWithUser(const std::string& user, const std::string& pass) {
        return VideoSiteFlow::youTubeServiceWithUser(user, pass);
    }
    // For tests: the next use makes a new client, as in a new process.
    static void resetYouTubeService() { VideoSiteFlow::resetYouTubeService(); }
    void ticket(plat::YouTubeServiceTicket& ticket, uint64_t deliveredBytes, uint64_t totalBytes) {
        videoSite_->ticket(ticket, deliveredBytes, totalBytes);
    }
    void uploadTicket(plat::YouTubeServiceTicket& ticket, const plat::YouTubeEntry* entry,
                      const plat::YouTubeError* error) {
        videoSite_->uploadTicket(ticket, entry, error);
    }
    virtual void stopUploadClicked() { videoSite_->stopUploadClicked(); }
    void hideUploadProgress() { videoSite_->hideUploadProgress(); }
    void closeUploadToYouTubeOnErrorView() { videoSite_->closeUploadToYouTubeOnErrorView(); }
    void closeUploadToYouTubeViews() { videoSite_->closeUploadToYouTubeViews(); }
    void closeYouTubeUpload() { videoSite_->closeYouTubeUpload(); }
    virtual void closeUploadYouTubeFinished() { videoSite_->closeUploadYouTubeFinished(); }
    static std::optional<std::string> getSubstring(const std::string& startString,
                                                   const std::string& endString, const std::string& content) {
        return VideoSiteFlow::getSubstring(startString, endString, content);
    }

    // ---- Social network: SocialNetworkFlow ----
    virtual void showFacebookUpload() { social_->showFacebookUpload(); }
    void showFacebookBackground() { social_->showFacebookBackground(); }
    void hideFacebookBackground() { social_->hideFacebookBackground(); }
    virtual void facebookLogin() { social_->facebookLogin(); }
    void facebookUserDidLogin() { social_->facebookUserDidLogin(); }
    void facebookHasUserPublishPermissions() { social_->facebookHasUserPublishPermissions(); }
    void facebookExtendedPermissions() { social_->facebookExtendedPermissions(); }
    void facebookShowUploadView() { social_->facebookShowUploadView(); }
    // The form's upload button.
    void uploadVideoToFacebook() { social_->uploadVideoToFacebook(); }
    void facebookCheckUserVideoLimit() { social_->facebookCheckUserVideoLimit(); }
    void uploadFacebookVideo() { social_->uploadFacebookVideo(); }
    void facebookIsUserFan() { social_->facebookIsUserFan(); }
    virtual void showDidFinishedUpload() { social_->showDidFinishedUpload(); }
    void showFacebookDidFinishUpload() { social_->showFacebookDidFinishUpload(); }
    void facebookStreamPublish() { social_->facebookStreamPublish(); }
    bool isFacebookApplicationInstalled() const {
        return SocialNetworkFlow::isFacebookApplicationInstalled();
    }
    void updateFacebookUploadProgress(float progress) { social_->updateFacebookUploadProgress(progress); }
    virtual void shareToFacebook() { social_->shareToFacebook(); }
    virtual void cancelFacebookUpload() { social_->cancelFacebookUpload(); }
    void closeFacebookUploadView() { social_->closeFacebookUploadView(); }
    virtual void closeFacebookUploadFinish() { social_->closeFacebookUploadFinish(); }
    virtual void openFacebookLikeLink() { SocialNetworkFlow::openFacebookLikeLink(); }
    void sessionDidLogin(FBSession& session, uint64_t uid) { social_->sessionDidLogin(session, uid); }
    void requestDidLoad(FBRequest& request, const plat::PropertyValue& result) {
        social_->requestDidLoad(request, result);
    }
    void requestDidFailWithError(FBRequest& request, const FBError& error) {
        social_->requestDidFailWithError(request, error);
    }
    void dialogDidSucceed(FBDialog& dialog) { social_->dialogDidSucceed(dialog); }
    void dialogDidCancel(FBDialog& dialog) { social_->dialogDidCancel(dialog); }
    void dialogDidFailWithError(FBDialog& dialog, const FBError& error) {
        social_->dialogDidFailWithError(dialog, error);
    }
    // The social-network dialog on show, if any (tag 1 login, 2 permission, 3 wall post).
    std::shared_ptr<FBDialog> facebookDialog() const { return social_->facebookDialog(); }

    // ---- E-mail: MailFlow ----
    virtual void showSendMailWithAttachment() { mail_->showSendMailWithAttachment(); }
    void showMailFormWithAttachment(const std::shared_ptr<plat::MailComposeViewController>& composer) {
        mail_->showMailFormWithAttachment(composer);
    }
    virtual void showSendMail() { mail_->showSendMail(); }
    void mailComposeController(plat::MailComposeViewController& controller, plat::MailComposeResult result,
                               const std::optional<plat::MailComposeError>& error) {
        mail_->mailComposeController(controller, result, error);
    }
    void sendMailDismissMailDialog(plat::MailComposeViewController& controller) {
        mail_->sendMailDismissMailDialog(controller);
    }
    void sendMailDismissMailDialogNoSheet(plat::MailComposeViewController& controller) {
        mail_->sendMailDismissMailDialogNoSheet(controller);
    }

    // ---- Photos: PhotosFlow ----
    virtual void saveToPhotos() { photos_->saveToPhotos(); }
    void video(const std::string& videoPath, const std::optional<plat::PhotoLibraryError>& error) {
        photos_->video(videoPath, error);
    }
    void doneSavingToPhotos() { photos_->doneSavingToPhotos(); }
    void errorSavingToPhotos(const std::string& message) { photos_->errorSavingToPhotos(message); }

    // ---- The rate question: RateQuestion ----
    virtual void showUserApplicationRateDialog() { rate_->showUserApplicationRateDialog(); }
    virtual void userWasAskedToRateApplication(bool rated) {
        RateQuestion::userWasAskedToRateApplication(rated);
    }
    virtual bool hasUserRatedApplication() { return RateQuestion::hasUserRatedApplication(); }
    virtual bool openApplicationReviewPage() { return RateQuestion::openApplicationReviewPage(); }
    static std::optional<std::string> applicationReviewPageURL() {
        return RateQuestion::applicationReviewPageURL();
    }

    // ---- The video-link registration: VideoLinkRegistration ----
    static void registerVideoLink(const std::string& videoUrl) {
        VideoLinkRegistration::registerVideoLink(videoUrl);
    }

    // ---- Fields ----
    // The video the screen shares, set when it is made.
    const std::string& videoPath() const { return videoPath_; }
    // The image types' file; never set in this program.
    const std::string& imagePath() const { return imagePath_; }
    int32_t shareType() const { return shareType_; }
    void setShareType(int32_t type) { shareType_ = type; }
    // The image types 5 to 7, which this program never sets.
    bool isShareImageMode() const { return shareType_ >= 5 && shareType_ <= 7; }
    // What is shared, in words: "image" for the image types, else "video".
    std::string getShareObjectTypeString() const;
    ShareMainViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ShareMainViewDelegate* delegate) { delegate_ = delegate; }
    // The panels and forms of the interface file.
    const std::shared_ptr<ShareToYouTube>& shareToYouTube() const { return shareToYouTube_; }
    const std::shared_ptr<YouTubeUpload>& youtubeupload() const { return youtubeupload_; }
    const std::shared_ptr<plat::ImageView>& backgroundImage() const { return backgroundImage_; }
    const std::shared_ptr<FacebookBeforeUploadView>& facebookBeforeUploadView() const {
        return facebookBeforeUploadView_;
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
    // The video-site attempt's values and the uploaded video's links (VideoSiteFlow).
    const std::string& ytUsername() const { return videoSite_->ytUsername(); }
    const std::string& ytPassword() const { return videoSite_->ytPassword(); }
    const std::string& ytTitle() const { return videoSite_->ytTitle(); }
    void setYtTitle(std::string title) { videoSite_->setYtTitle(std::move(title)); }
    const std::string& ytDescription() const { return videoSite_->ytDescription(); }
    void setYtDescription(std::string description) { videoSite_->setYtDescription(std::move(description)); }
    const std::string& youtubeVideoUrl() const { return videoSite_->youtubeVideoUrl(); }
    void setYoutubeVideoUrl(std::string url) { videoSite_->setYoutubeVideoUrl(std::move(url)); }
    const std::string& youtubeVideoSwfUrl() const { return videoSite_->youtubeVideoSwfUrl(); }
    void setYoutubeVideoSwfUrl(std::string url) { videoSite_->setYoutubeVideoSwfUrl(std::move(url)); }
    const std::string& youtubeVideoThumbUrl() const { return videoSite_->youtubeVideoThumbUrl(); }
    void setYoutubeVideoThumbUrl(std::string url) { videoSite_->setYoutubeVideoThumbUrl(std::move(url)); }
    // The social network's session, the form's values, the upload and its links
    // (SocialNetworkFlow).
    const std::shared_ptr<FBSession>& session() const { return social_->session(); }
    void setSession(std::shared_ptr<FBSession> session) { social_->setSession(std::move(session)); }
    const std::string& fbTitle() const { return social_->fbTitle(); }
    const std::string& fbDescription() const { return social_->fbDescription(); }
    const std::shared_ptr<FBRequest>& fbUploadRequest() const { return social_->fbUploadRequest(); }
    const std::string& facebookVideoUrl() const { return social_->facebookVideoUrl(); }
    void setFacebookVideoUrl(std::string url) { social_->setFacebookVideoUrl(std::move(url)); }
    const std::string& facebookVideoThumbUrl() const { return social_->facebookVideoThumbUrl(); }

  private:
    void dropQueuedWork();

    std::string videoPath_;
    std::string imagePath_;
    int32_t shareType_ = 0;
    ShareMainViewDelegate* delegate_ = nullptr;
    std::shared_ptr<ShareToYouTube> shareToYouTube_;
    std::shared_ptr<YouTubeUpload> youtubeupload_;
    std::shared_ptr<plat::ImageView> backgroundImage_;
    std::shared_ptr<FacebookBeforeUploadView> facebookBeforeUploadView_;
    std::shared_ptr<FacebookUploadFinished> facebookUploadFinished_;
    std::shared_ptr<ConvertingVideoView> convertingVideoView_;
    std::shared_ptr<YouTubeUploadProgress> youTubeUploadProgress_;
    std::shared_ptr<YouTubeUploadFinished> uploadYouTubeFinished_;
    std::shared_ptr<FacebookUpload> facebookBackground_;

    // The flows, after the panels they use, so that they go first.
    std::unique_ptr<VideoConversion> conversion_;
    std::unique_ptr<VideoSiteFlow> videoSite_;
    std::unique_ptr<SocialNetworkFlow> social_;
    std::unique_ptr<MailFlow> mail_;
    std::unique_ptr<PhotosFlow> photos_;
    std::unique_ptr<RateQuestion> rate_;
};
