// The sharing screen: a modal screen that turns the take into a video and runs the share
// flow of its type, laying its panels over its view. Here: the screen's fields, its
// interface file with the panels, its set-up, orientations, and how a panel is shown and
// hidden; the conversion, the flows and the two ways out build on these.
#pragma once

#include "platform/graphics/Image.h"
#include "platform/services/YouTubeService.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "sharing/SharePanels.h"
#include "sharing/VideoSite/YouTubeUpload.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class FacebookBeforeUploadView;
class FBSession;
class FBRequest;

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
    virtual plat::ImageRef getAnimationImage() { return nullptr; }
};

class ShareMainView : public plat::ViewController {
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
    virtual void hideShareToYouTubeAndCloseModalView() {}
    virtual void stopUploadClicked();
    virtual void closeUploadYouTubeFinished();
    virtual void shareToFacebook();
    virtual void showSendMail() {}
    virtual void cancelFacebookUpload() {}
    virtual void closeFacebookUploadFinish() {}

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

    // ---- Video-site upload (ShareMainViewYouTube.cpp) ----
    // The form's outlet and actions in the interface files.
    void bindYouTubeUpload(plat::InterfaceBindings& bindings);
    // The form over the screen: captions, the stored login, the fixed title; the
    // description as last typed.
    virtual void showYouTubeUpload();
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
    // Built with the other flows; declared here until they land.
    static void registerVideoLink(const std::string& videoUrl);
    virtual bool hasUserRatedApplication();
    virtual void showUserApplicationRateDialog();
    void closeShareMainViewWithActionSheetBackOn();
    void closeModalDialog();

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
};
