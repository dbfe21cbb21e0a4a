#include "sharing/VideoConversion.h"

#include "platform/foundation/RunLoop.h"
#include "platform/services/BackgroundWork.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Localization.h"
#include "recording/AnimRecording.h"
#include "sharing/ShareMainView.h"

#include <sys/stat.h>

namespace {

constexpr const char* kDoneConvertingCall = "doneConvertingVideo";

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

void VideoConversion::convertAndSave() {
    plat::Application::sharedApplication().setIdleTimerDisabled(true);
    showSavingToPhotos();
    converting_ = true;
    // The thread holds the screen through its ending (handed to the main loop, so the
    // screen is never let go on the thread), then the pause does until the flow starts.
    // The pause is timed by the main loop rather than slept on the thread, so that a
    // virtual clock times it too.
    auto self = std::static_pointer_cast<ShareMainView>(screen_.shared_from_this());
    plat::runInBackground([conversion = this] { conversion->convertAndSaveInBackground(); },
                          [self] {
                              plat::RunLoop::main().performAfterDelay(
                                  self.get(), kDoneConvertingCall, {}, ShareMainView::kConvertedPause,
                                  [self] { self->doneConvertingVideo(); });
                          });
}

void VideoConversion::convertAndSaveInBackground() {
    AnimRecording::sharedRecording().writeFilesForVideoEncoding(this);
}

void VideoConversion::updateConvertProgress(float progress) {
    const std::shared_ptr<ConvertingVideoView>& panel = screen_.convertingVideoView();
    if (panel && panel->progressViewConvert) panel->progressViewConvert->setProgress(progress);
}

void VideoConversion::doneConvertingVideo() {
    converting_ = false;
    plat::Application::sharedApplication().setIdleTimerDisabled(false);
    if (isRegularFile(screen_.videoPath()))
        hideSavingToPhotos();
    else
        showVideoConvertFailedMsg();
}

void VideoConversion::showSavingToPhotos() {
    const std::shared_ptr<ConvertingVideoView>& panel = screen_.convertingVideoView();
    if (!panel) return;
    if (panel->progressViewConvert) panel->progressViewConvert->setProgress(0.0f);
    if (panel->labelConvertingVideo)
        panel->labelConvertingVideo->setText(plat::localizedString("Converting video..."));
    screen_.showPanel(panel);
}

void VideoConversion::hideSavingToPhotos() {
    if (const std::shared_ptr<ConvertingVideoView>& panel = screen_.convertingVideoView())
        ShareMainView::hidePanel(*panel);
    switch (screen_.shareType()) {
    case ShareMainView::kShareToYouTube:
        screen_.showYouTubeUpload();
        break;
    case ShareMainView::kShareToFacebook:
        screen_.showFacebookUpload();
        break;
    case ShareMainView::kSaveToPhotos:
        screen_.saveToPhotos();
        break;
    default:
        screen_.showSendMailWithAttachment();
        break;
    }
}

void VideoConversion::showVideoConvertFailedMsg() {
    std::string message = plat::localizedString(
        "Please ensure you have enough space left on the device to make a video (20MB+).");
    // What the system said, and where: a folder that cannot be written is not a full disk.
    if (const std::string& problem = AnimRecording::sharedRecording().exportProblem(); !problem.empty())
        message += "\n\n" + problem;
    auto alert = plat::AlertView::create(plat::localizedString("Video converting failed"), message, &screen_,
                                         plat::localizedString("OK"));
    alert->setTag(ShareMainView::kAlertVideoConvertFailed);
    alert->show();
}
