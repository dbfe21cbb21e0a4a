/*
 * The sharing screen's own code. It binds the interface file's outlets and actions, sets up the
 * view on load and starts the conversion at once, and lays panels over its view or takes them off.
 * Both ways out first run dropQueuedWork, so that delayed calls aimed at the screen and the alerts
 * it would answer are gone before it is dismissed. closeShareMainViewWithActionSheetBackOn brings
 * the share sheet back, while closeModalDialog ends for good and deletes the video-encoding files.
 * logoutFromAllSites clears the stored sharing logins.
 */
#include "sharing/ShareMainView.h"

#include "animation/SoundAnimation.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Window.h"
#include "recording/AnimRecording.h"
#include "sharing/FacebookBeforeUploadView.h"
#include "sharing/VideoSite/UserCredentials.h"

#include <vector>

const char* ShareMainView::interfaceFileName(bool tablet) {
    return tablet ? "ShareMainViewIpad" : "ShareMainView";
}

// Delegates to the two-argument constructor, so that the take's recording path from AnimRecording
// is the video shared.
ShareMainView::ShareMainView(std::string nibName)
    : ShareMainView(std::move(nibName), AnimRecording::sharedRecording().videoRecordingPath()) {}

// Each flow is made holding a reference to this screen, through which it reaches the panels and
// the other flows.
ShareMainView::ShareMainView(std::string nibName, std::string videoPath)
    : plat::ViewController(std::move(nibName)), videoPath_(std::move(videoPath)),
      conversion_(std::make_unique<VideoConversion>(*this)),
      videoSite_(std::make_unique<VideoSiteFlow>(*this)), social_(std::make_unique<SocialNetworkFlow>(*this)),
      mail_(std::make_unique<MailFlow>(*this)), photos_(std::make_unique<PhotosFlow>(*this)),
      rate_(std::make_unique<RateQuestion>(*this)) {
    // Registered here, before bindInterface runs for the interface file.
    registerSharePanelClasses();
    FacebookBeforeUploadView::registerClass();
}

ShareMainView::~ShareMainView() = default;

void ShareMainView::bindInterface(plat::InterfaceBindings& bindings) {
    bindings.outlet("shareToYouTube", &shareToYouTube_);
    bindings.outlet("backgroundImage", &backgroundImage_, false); // a phone's only
    bindings.outlet("facebookUploadFinished", &facebookUploadFinished_);
    bindings.outlet("convertingVideoView", &convertingVideoView_);
    bindings.outlet("youTubeUploadProgress", &youTubeUploadProgress_);
    bindings.outlet("uploadYouTubeFinished", &uploadYouTubeFinished_);
    bindings.outlet("facebookBackground", &facebookBackground_);
    bindings.action("hideShareToYouTubeAndCloseModalView", [this] { hideShareToYouTubeAndCloseModalView(); });
    bindings.action("stopUploadClicked:", [this] { stopUploadClicked(); });
    bindings.action("closeUploadYouTubeFinished", [this] { closeUploadYouTubeFinished(); });
    bindings.action("shareToFacebook", [this] { shareToFacebook(); });
    bindings.action("showSendMail", [this] { showSendMail(); });
    bindings.action("cancelFacebookUpload", [this] { cancelFacebookUpload(); });
    bindings.action("closeFacebookUploadFinish", [this] { closeFacebookUploadFinish(); });
    // Registered just before its outlet is bound.
    YouTubeUpload::registerClass();
    bindings.outlet("youtubeupload", &youtubeupload_);
    bindings.action("closeYouTubeUpload", [this] { closeYouTubeUpload(); });
    bindings.outlet("facebookBeforeUploadView", &facebookBeforeUploadView_);
    bindings.action("closeFacebookUploadView", [this] { closeFacebookUploadView(); });
}

void ShareMainView::viewDidLoad() {
    plat::ViewController::viewDidLoad();
    if (plat::Device::isTablet()) {
        view()->setOpaque(true);
        view()->setBackgroundColor(plat::Color::black());
    } else if (backgroundImage_) {
        // Falls back to the animation's start image when there is no delegate or the delegate
        // returns nullptr.
        plat::ImageRef picture = delegate_ ? delegate_->getAnimationImage() : nullptr;
        backgroundImage_->setImage(picture ? picture : SoundAnimation::animationStartImage());
    }
    // The conversion starts as soon as the view loads; nothing waits for a user action.
    convertAndSave();
}

// A tablet turns to either portrait, a phone only to upright portrait.
bool ShareMainView::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) const {
    if (plat::Device::isTablet())
        return orientation == plat::InterfaceOrientation::Portrait ||
               orientation == plat::InterfaceOrientation::PortraitUpsideDown;
    return orientation == plat::InterfaceOrientation::Portrait;
}

std::string ShareMainView::getShareObjectTypeString() const {
    return plat::localizedString(isShareImageMode() ? "image" : "video");
}

void ShareMainView::showPanel(const std::shared_ptr<plat::View>& panel) {
    panel->setBackgroundColor(plat::Color::clear());
    view()->addSubview(panel);
    view()->bringSubviewToFront(panel.get());
}

void ShareMainView::hidePanel(plat::View& panel) {
    panel.removeFromSuperview();
}

// ---- The two ways out ----

void ShareMainView::dropQueuedWork() {
    // Cancels every delayed call that targets this screen.
    plat::RunLoop::main().cancelPreviousPerformRequests(this);
    // Uses the view's own window when the view is loaded and on screen, else the key window; with
    // no window there are no alerts to find.
    plat::Window* window = isViewLoaded() && view()->window()
                               ? view()->window()
                               : plat::Application::sharedApplication().keyWindow();
    if (!window) return;
    // The alerts are collected first, because dismissing them changes the subview list being
    // walked.
    std::vector<std::shared_ptr<plat::AlertView>> mine;
    for (const auto& shown : window->subviews())
        if (auto alert = std::dynamic_pointer_cast<plat::AlertView>(shown);
            alert && alert->delegate() == this)
            mine.push_back(alert);
    for (const auto& alert : mine) {
        // The delegate is cleared before dismissal, so the dismissal does not call back into
        // alertView and start another step of a flow.
        alert->setDelegate(nullptr);
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    }
}

void ShareMainView::closeShareMainViewWithActionSheetBackOn() {
    dropQueuedWork();
    // The share sheet is asked back before the screen itself is dismissed.
    if (delegate_) {
        if (plat::Device::isTablet())
            delegate_->showActionSheetIpadOnMainThread();
        else
            delegate_->showActionSheet();
    }
    cancelModalDialog();
}

void ShareMainView::closeModalDialog() {
    // Holds a strong reference for the rest of the call, since the delegate's close message may
    // drop the screen's last other owner.
    auto keep = shared_from_this();
    dropQueuedWork();
    dismissModalViewController(false);
    if (delegate_) delegate_->shareMainViewDidClose();
    // The encoding files are deleted only after the screen and its delegate are done with them.
    AnimRecording::deleteFilesForVideoEncoding();
}

void ShareMainView::cancelModalDialog() {
    // Asked of the presenter, so that a mail composer still on top (alert 9 or 10 answered
    // before its delayed dismissal) goes with the screen instead of being all that is
    // dismissed.
    if (ViewController* presenter = parentViewController())
        presenter->dismissModalViewController(false);
    else
        dismissModalViewController(false);
}

void ShareMainView::hideShareToYouTubeAndCloseModalView() {
    closeModalDialog();
}

// ---- Logout of every sharing site ----

bool ShareMainView::logoutFromAllSites() {
    bool forgotten = UserCredentials::forget();
    std::shared_ptr<FBSession> session = FBSession::init();
    // Every logout step runs even when an earlier one failed; the result is true only when all
    // three succeeded.
    forgotten = session->logout() && forgotten;
    forgotten = plat::HTTPCookieStorage::shared().save() && forgotten;
    return forgotten;
}
