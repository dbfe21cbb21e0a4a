#pragma once
// The sharing screen's social-network flow: login, the publish permission, the form, the
// upload-limit check, the upload with its progress, the fan question and the result
// panel; from the video-site result panel, a wall post of the video's link instead. It is
// the delegate of the screen's session, of its requests and of its dialogs, and keeps the
// session, the form's values and the uploaded video's links. When it goes, it forgets
// itself in the client's objects and cancels its requests, so that nothing answers into a
// closed screen.
//
// Threads: main thread; the client's callbacks arrive on the main run loop.
#include "sharing/Facebook/FBDialog.h"
#include "sharing/Facebook/FBError.h"
#include "sharing/Facebook/FBRequest.h"
#include "sharing/Facebook/FBSession.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ShareMainView;
namespace plat {
class AlertView;
class PropertyValue;
} // namespace plat

class SocialNetworkFlow final : public FBSessionDelegate, public FBRequestDelegate, public FBDialogDelegate {
  public:
    explicit SocialNetworkFlow(ShareMainView& screen) : screen_(screen) {}
    ~SocialNetworkFlow() override;
    SocialNetworkFlow(const SocialNetworkFlow&) = delete;
    SocialNetworkFlow& operator=(const SocialNetworkFlow&) = delete;

    // ---- Start, panel and login ----
    // Share type 2: the progress panel waiting, then the login after
    // ShareMainView::kRetryLoginDelay.
    void showFacebookUpload();
    // The progress panel in its waiting state ("Working...").
    void showFacebookBackground();
    // The login after ShareMainView::kRetryLoginDelay, aimed at the screen; `logoutFirst`
    // forgets the saved session first.
    void retryFacebookLogin(bool logoutFirst);
    // The session made on first use; connected goes on, a saved login is resumed, else
    // the login dialog (tag 1).
    void facebookLogin();
    // Type 1: the wall post; else the permission check.
    void facebookUserDidLogin();
    void facebookHasUserPublishPermissions();
    // The permission dialog (tag 2).
    void facebookExtendedPermissions();

    // ---- Form, limit and upload ----
    void facebookShowUploadView();
    // The form's close button: back to the sheet.
    void closeFacebookUploadView();
    // The form's upload button: its values kept, the idle timer off, the limit check.
    void uploadVideoToFacebook();
    void facebookCheckUserVideoLimit();
    void uploadFacebookVideo();
    void updateFacebookUploadProgress(float progress) override;
    // The progress panel's cancel button: the check or the upload cancelled, the flow
    // started again.
    void cancelFacebookUpload();

    // ---- After the upload or the wall post ----
    // Removes the progress panel and takes the step after the upload or the wall post.
    void hideFacebookBackground();
    void facebookIsUserFan();
    // Whether the social network can be opened here: from the grid's like link, else
    // whether the URL opener takes "fb://".
    static bool isFacebookApplicationInstalled();
    // Type 2: the result panel; else the step after the upload or the wall post.
    void showDidFinishedUpload();
    void showFacebookDidFinishUpload();
    // The result panel's close button: the screen closes for good.
    void closeFacebookUploadFinish();
    // The fan question's YES: the like link with the maker's page, opened outside.
    static void openFacebookLikeLink();

    // ---- The wall post of the video-site link ----
    // The video-site result panel's "Post to Facebook".
    void shareToFacebook();
    // The wall-post dialog (tag 3) with the attachment below.
    void facebookStreamPublish();
    // The attachment of the wall post of the video-site link, as JSON text.
    std::string facebookStreamAttachment() const;

    // ---- The client's callbacks ----
    void sessionDidLogin(FBSession& session, uint64_t uid) override;
    void requestDidLoad(FBRequest& request, const plat::PropertyValue& result) override;
    void requestDidFailWithError(FBRequest& request, const FBError& error) override;
    void dialogDidSucceed(FBDialog& dialog) override;
    void dialogDidCancel(FBDialog& dialog) override;
    void dialogDidFailWithError(FBDialog& dialog, const FBError& error) override;

    // The dialog on show, if any (tag 1 login, 2 permission, 3 wall post).
    std::shared_ptr<FBDialog> facebookDialog() const { return fbDialog_.lock(); }
    const std::shared_ptr<FBSession>& session() const { return session_; }
    void setSession(std::shared_ptr<FBSession> session) { session_ = std::move(session); }
    const std::string& fbTitle() const { return fbTitle_; }
    const std::string& fbDescription() const { return fbDescription_; }
    const std::shared_ptr<FBRequest>& fbUploadRequest() const { return fbUploadRequest_; }
    const std::string& facebookVideoUrl() const { return facebookVideoUrl_; }
    void setFacebookVideoUrl(std::string url) { facebookVideoUrl_ = std::move(url); }
    const std::string& facebookVideoThumbUrl() const { return facebookVideoThumbUrl_; }

  private:
    // A new request on the session, answering here; running requests are dropped from the
    // list as new ones come.
    std::shared_ptr<FBRequest> facebookRequest();
    void facebookRequestFailed(const std::string& method, const FBError& error);
    // A failure after which the flow would log in again by itself: once in a row it does,
    // after that the user chooses.
    void facebookLoginAgainAfter(const FBError& error, bool alsoShowError);
    void showFacebookDialog(const std::shared_ptr<FBDialog>& dialog, int tag);
    void detachFacebookDialog(FBDialog& dialog);
    // Out of the session's delegates.
    void leave(FBSession& session);
    // A missing or invalid setting: one "OK" alert; trying again cannot help.
    static void showFacebookSettingError(const FBError& error);
    // The way out of a flow that cannot go on: for the wall post the screen closes, else
    // back to the sheet.
    void leaveFacebookFlow();
    // The idle timer off while the upload runs; remembered, to switch it back on should
    // the screen go first.
    void keepScreenOn(bool on);

    ShareMainView& screen_;
    std::shared_ptr<FBSession> session_;
    std::string fbTitle_;
    std::string fbDescription_;
    std::shared_ptr<FBRequest> fbUploadRequest_;
    std::string facebookVideoUrl_;
    std::string facebookVideoThumbUrl_;
    std::weak_ptr<FBRequest> fbLimitRequest_;
    // The notice of a failure after which the login is tried again by itself.
    std::weak_ptr<plat::AlertView> fbLoginNotice_;
    std::weak_ptr<FBDialog> fbDialog_;
    int fbAutomaticLogins_ = 0;
    std::vector<std::weak_ptr<FBRequest>> requests_;
    bool screenKeptOn_ = false;
};
