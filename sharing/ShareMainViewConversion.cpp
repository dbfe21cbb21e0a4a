// The sharing screen's own course: the take made into a video on a thread of its own while
// the conversion panel shows its progress, then the flow of the share type; the two ways
// out; and forgetting every sharing login.
#include "sharing/ShareMainView.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/BackgroundWork.h"
#include "platform/ui/Application.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Window.h"

#include <sys/stat.h>

namespace {

constexpr const char* kDoneConvertingCall = "doneConvertingVideo";

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// ---- Conversion ----

void ShareMainView::convertAndSave() {
    plat::Application::sharedApplication().setIdleTimerDisabled(true);
    showSavingToPhotos();
    converting_ = true;
    // The thread holds the screen through its ending (handed to the main loop, so the
    // screen is never let go on the thread), then the pause does until the flow starts.
    // The pause is timed by the main loop rather than slept on the thread, so that a
    // virtual clock times it too.
    auto self = std::static_pointer_cast<ShareMainView>(shared_from_this());
    plat::runInBackground([receiver = self.get()] { receiver->convertAndSaveInBackground(); },
                          [self] {
                              plat::RunLoop::main().performAfterDelay(
                                  self.get(), kDoneConvertingCall, {}, kConvertedPause,
                                  [self] { self->doneConvertingVideo(); });
                          });
}

void ShareMainView::convertAndSaveInBackground() {
    // The take makes its video once; a later share of the same take returns at once.
    AnimRecording::sharedRecording().writeFilesForVideoEncoding(this);
}

void ShareMainView::updateConvertProgress(float progress) {
    if (convertingVideoView_ && convertingVideoView_->progressViewConvert)
        convertingVideoView_->progressViewConvert->setProgress(progress);
}

void ShareMainView::doneConvertingVideo() {
    converting_ = false;
    plat::Application::sharedApplication().setIdleTimerDisabled(false);
    if (isFile(videoPath_))
        hideSavingToPhotos();
    else
        showVideoConvertFailedMsg();
}

void ShareMainView::showSavingToPhotos() {
    if (!convertingVideoView_) return;
    if (convertingVideoView_->progressViewConvert)
        convertingVideoView_->progressViewConvert->setProgress(0.0f);
    if (convertingVideoView_->labelConvertingVideo)
        convertingVideoView_->labelConvertingVideo->setText(plat::localizedString("Converting video..."));
    showPanel(convertingVideoView_);
}

void ShareMainView::hideSavingToPhotos() {
    if (convertingVideoView_) hidePanel(*convertingVideoView_);
    switch (shareType_) {
    case kShareToYouTube:
        showYouTubeUpload();
        break;
    case kShareToFacebook:
        showFacebookUpload();
        break;
    case kSaveToPhotos:
        saveToPhotos();
        break;
    default:
        showSendMailWithAttachment();
        break;
    }
}

void ShareMainView::showVideoConvertFailedMsg() {
    std::string message = plat::localizedString(
        "Please ensure you have enough space left on the device to make a video (20MB+).");
    // What the system said, and where: a folder that cannot be written is not a full disk.
    if (const std::string& problem = AnimRecording::sharedRecording().exportProblem(); !problem.empty())
        message += "\n\n" + problem;
    auto alert = plat::AlertView::create(plat::localizedString("Video converting failed"), message, this,
                                         plat::localizedString("OK"));
    alert->setTag(kAlertVideoConvertFailed);
    alert->show();
}

// ---- The two ways out ----

void ShareMainView::dropQueuedWork() {
    plat::RunLoop::main().cancelPreviousPerformRequests(this);
    plat::Window* window = isViewLoaded() && view()->window()
                               ? view()->window()
                               : plat::Application::sharedApplication().keyWindow();
    if (!window) return;
    std::vector<std::shared_ptr<plat::AlertView>> mine;
    for (const auto& shown : window->subviews())
        if (auto alert = std::dynamic_pointer_cast<plat::AlertView>(shown);
            alert && alert->delegate() == this)
            mine.push_back(alert);
    for (const auto& alert : mine) {
        alert->setDelegate(nullptr);
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    }
}

void ShareMainView::closeShareMainViewWithActionSheetBackOn() {
    dropQueuedWork();
    if (delegate_) {
        if (plat::Device::isTablet())
            delegate_->showActionSheetIpadOnMainThread();
        else
            delegate_->showActionSheet();
    }
    cancelModalDialog();
}

void ShareMainView::closeModalDialog() {
    auto keep = shared_from_this();
    dropQueuedWork();
    dismissModalViewController(false);
    if (delegate_) delegate_->shareMainViewDidClose();
    AnimRecording::deleteFilesForVideoEncoding();
}

void ShareMainView::cancelModalDialog() {
    // Asked of the presenter, so that a mail composer still on top (alert 11 answered before
    // its delayed dismissal) goes with the screen instead of being all that is dismissed.
    if (ViewController* presenter = parentViewController())
        presenter->dismissModalViewController(false);
    else
        dismissModalViewController(false);
}

void ShareMainView::hideShareToYouTubeAndCloseModalView() {
    closeModalDialog();
}
