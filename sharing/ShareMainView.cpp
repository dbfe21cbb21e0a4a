#include "sharing/ShareMainView.h"

#include "animation/SoundAnimation.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Localization.h"
#include "sharing/FacebookBeforeUploadView.h"

const char* ShareMainView::interfaceFileName(bool tablet) {
    return tablet ? "ShareMainViewIpad" : "ShareMainView";
}

ShareMainView::ShareMainView(std::string nibName)
    : plat::ViewController(std::move(nibName)),
      videoPath_(AnimRecording::sharedRecording().videoRecordingPath()) {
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
    bindYouTubeUpload(bindings);
    bindings.outlet("facebookBeforeUploadView", &facebookBeforeUploadView_);
    bindings.action("closeFacebookUploadView", [this] { closeFacebookUploadView(); });
}

void ShareMainView::viewDidLoad() {
    plat::ViewController::viewDidLoad();
    if (plat::Device::isTablet()) {
        view()->setOpaque(true);
        view()->setBackgroundColor(plat::Color::black());
    } else if (backgroundImage_) {
        plat::ImageRef picture = delegate_ ? delegate_->getAnimationImage() : nullptr;
        backgroundImage_->setImage(picture ? picture : SoundAnimation::animationStartImage());
    }
    convertAndSave();
}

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
