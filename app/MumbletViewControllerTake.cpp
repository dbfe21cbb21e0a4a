// The take controls: the record button with its blink and countdown, the take's stop with
// the characters' pending answer, the replay in step with the take's sound, and the share
// sheet with its choices, which open the sharing screen.
#include "app/MumbletAppDelegate.h"
#include "app/MumbletViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Localization.h"
#include "recording/AnimRecording.h"
#include "recording/RecordingAnimation.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr const char* kCloseCall = "shareMainViewDidClose";
constexpr const char* kReshowCall = "reshowActionSheet";

std::string recButtonName(int state) {
    return "RecButton" + std::to_string(state) + (MumbletViewController::isTablet() ? "-120.png" : ".png");
}

// The sheet's choices, as numbered when "Save to Photos" is present.
enum SheetChoice : int32_t { kPlay = 0, kSaveToPhotos, kUploadYouTube, kUploadFacebook, kSendMail, kClose };

} // namespace

// ---- Record button and take ----

void MumbletViewController::toggleRecording() {
    if (recAnimation_ && !recAnimation_->animationPaused())
        stopAnimationReplay();
    else if (AnimRecording::sharedRecording().isRecording())
        stopAnimationRecording();
    else
        startAnimationRecording();
}

void MumbletViewController::startAnimationRecording() {
    recButtonAnimImageIndex_ = -1;
    animateRecButtonImage();
    AnimRecording& take = AnimRecording::sharedRecording();
    take.startRecording();
    if (currAnimation_ && currAnimation_ == listeningAnim_) take.markListeningStart();
    take.addImage(backgroundImagePath_);
    const BacteriaAnimView::Population population = arrBacteria_;
    for (const auto& character : population)
        character->addStartImageToRecording();
    if (!recTimer_)
        recTimer_ = plat::RunLoop::main().scheduleTimer(kTakeTimerPeriod, true,
                                                        [this](plat::Timer&) { animationRecordingLoop(); });
}

void MumbletViewController::animationRecordingLoop() {
    animateRecButtonImage();
    AnimRecording& take = AnimRecording::sharedRecording();
    if (!take.isRecording()) return;
    const double t = take.recordingTime();
    if (t >= kTakeLimit) {
        stopAnimationRecording();
    } else if (t >= kCountDownStart && countDownLabel_) {
        countDownLabel_->setText(std::to_string(static_cast<int>(std::floor(kTakeLimit - t))));
    }
}

void MumbletViewController::animateRecButtonImage() {
    if (recButtonAnimImages_.empty()) return;
    recButtonAnimImageIndex_ =
        (recButtonAnimImageIndex_ + 1) % static_cast<int32_t>(recButtonAnimImages_.size());
    setRecButtonImage(recButtonAnimImages_[static_cast<size_t>(recButtonAnimImageIndex_)], false);
}

void MumbletViewController::stopAnimationRecording(bool showSheet, bool deactivateSession) {
    if (recTimer_) {
        recTimer_->invalidate();
        recTimer_.reset();
    }
    const std::shared_ptr<SoundAnimation> current = currAnimation_;
    AnimRecording& take = AnimRecording::sharedRecording();
    take.markRecordingStop();
    // The microphone and the output stop first: the speech processor is then ours alone.
    pauseAnimations(deactivateSession);
    if (take.isRecording()) {
        processBufferedAnimationRecording(current);
        take.stopRecording(SoundAnimation::animationStartImagePath());
    }
    if (showSheet) showActionSheet();
    setRecButtonImage(recButtonName(1), false);
}

void MumbletViewController::processBufferedAnimationRecording(
    const std::shared_ptr<SoundAnimation>& animation) {
    if (!animation || !audioController_ || (animation != listeningAnim_ && animation != talkAnimation_))
        return;
    AnimRecording& take = AnimRecording::sharedRecording();
    SoundProcessing& processing = audioController_->speechProcessor();
    const bool listening = animation == listeningAnim_;
    {
        // The microphone's thread holds this lock around each buffer; it has stopped, but
        // the levels go to the talk animation under the same lock as always.
        const auto lock = audioController_->lockTalkLevels();
        if (listening) {
            processing.FlushProcessingBuffer();
            take.markListeningStop();
        }
        take.addAudioFromSoundProcessingBufferToSoundStartMark(processing);
        processing.SyncAnimationFrames();
    }
    // After a listen phase the mouths start from the first level (the characters get the
    // levels just handed over); a repeat cut short goes on from the level it had reached.
    if (listening) talkAnimation_->resetTalkAnimation();

    int tail = 2 * static_cast<int>(arrBacteria_.size());
    while (tail >= 0 && !arrBacteria_.empty()) {
        take.seekRecordingOneFrameForward();
        const BacteriaAnimView::Population population = arrBacteria_;
        for (const auto& character : population)
            character->addImageToRecording(character->talkAnimation()->nextFramePath());
        if (population.front()->talkAnimation()->isTalkAnimationOutOfSoundBins()) --tail;
    }
}

// ---- Replay ----

void MumbletViewController::startAnimationReplay() {
    toggleControls(false);
    if (recordVideoButton_) recordVideoButton_->setHidden(false);
    AnimRecording& take = AnimRecording::sharedRecording();
    if (take.isRecording()) take.stopRecording(SoundAnimation::animationStartImagePath());
    pauseAnimations(true);
    talkAnimation_->setAnimationPaused(true);
    playAnimation(recAnimation_);
    audioController_->setupPlayerWithTake(recAnimation_->animRecording());
    recAnimation_->setWaitingForSoundSync(true);
    play();
    // A sound output that does not start (no sound card, a busy device) never reports
    // running: the replay then shows its pictures in silence on its own clock rather than
    // wait for it, and ends as any other.
    if (!audioController_->wasPlayQueueStarted()) recAnimation_->doSoundSyncWithTimeInterval(plat::now());
    setRecButtonImage(recButtonName(3), false);
    plat::Application::sharedApplication().setIdleTimerDisabled(true);
    isAnimationsReplayInProgress_ = true;
}

void MumbletViewController::stopAnimationReplay() {
    recAnimation_->hideAllLayerViews();
    toggleControls(true);
    // The sheet's pause stops the replay's sound and frames if they still run.
    showActionSheet();
    setRecButtonImage(recButtonName(1), false);
    plat::Application::sharedApplication().setIdleTimerDisabled(false);
    isAnimationsReplayInProgress_ = false;
}

void MumbletViewController::animationDidFinish(SoundAnimation& animation) {
    if (!animation.animationPaused()) return;
    stopPlayingAudio();
    if (&animation == recAnimation_.get()) stopAnimationReplay();
}

// ---- Share sheet ----

void MumbletViewController::showActionSheet() {
    actionSheetLastClickTime_ = plat::now();
    actionSheetOutsideClicks_ = 0;
    reshowActionSheet();
}

void MumbletViewController::showActionSheetIpadOnMainThread() {
    std::weak_ptr<plat::ViewController> self = weak_from_this();
    plat::RunLoop::main().post([self, this] {
        if (self.lock()) showActionSheet();
    });
}

void MumbletViewController::reshowActionSheet() {
    toggleAllControls(false);
    std::vector<std::string> titles{plat::localizedString("Play")};
    if (AnimRecording::sharedRecording().isFFmpegVideo())
        titles.push_back(plat::localizedString("Save to Photos"));
    for (const char* title : {"Upload to YouTube", "Upload to Facebook", "Send via E-Mail"})
        titles.push_back(plat::localizedString(title));
    std::shared_ptr<plat::ActionSheet> sheet;
    if (isTablet()) {
        titles.push_back(plat::localizedString("Close"));
        sheet = plat::ActionSheet::create("", this, std::nullopt, std::nullopt, titles);
        sheet->setActionSheetStyle(plat::ActionSheetStyle::Default);
    } else {
        sheet = plat::ActionSheet::create("", this, plat::localizedString("Close"), std::nullopt, titles);
        sheet->setActionSheetStyle(plat::ActionSheetStyle::BlackOpaque);
    }
    sheet->showInView(view().get());
    actionSheet_ = sheet;
    pauseAnimations();
}

void MumbletViewController::actionSheetClickedButtonAtIndex(plat::ActionSheet&, int buttonIndex) {
    didSelectActionSheetButton(buttonIndex);
}

void MumbletViewController::didSelectActionSheetButton(int32_t index) {
    if (!AnimRecording::sharedRecording().isFFmpegVideo() && index > 0) ++index;
    switch (index) {
    case kPlay:
        startAnimationReplay();
        break;
    case kSaveToPhotos:
        shareVideo(kSharePhotos);
        break;
    case kUploadYouTube:
    case kUploadFacebook:
        if (hasInternetReachability())
            shareVideo(index == kUploadYouTube ? kShareYouTube : kShareFacebook);
        else
            showNoInternetConnectionDialog();
        break;
    case kSendMail:
        shareVideo(kShareMail);
        break;
    case kClose:
        AnimRecording::deleteFilesForVideoEncoding();
        plat::RunLoop::main().performAfterDelay(this, kCloseCall, {}, kCloseDelay,
                                                [this] { shareMainViewDidClose(); });
        break;
    default:
        handleMissedActionSheetClick();
        break;
    }
}

void MumbletViewController::handleMissedActionSheetClick() {
    if (!isTablet()) return;
    if (plat::now() - actionSheetLastClickTime_ > kOutsideTapGrace) {
        ++actionSheetOutsideClicks_;
        if (actionSheetOutsideClicks_ > 1) {
            shareMainViewDidClose();
            return;
        }
    } else {
        actionSheetOutsideClicks_ = 0;
    }
    plat::RunLoop::main().performAfterDelay(this, kReshowCall, {}, kSheetReshowDelay,
                                            [this] { reshowActionSheet(); });
}

void MumbletViewController::showNoInternetConnectionDialog() {
    auto alert = plat::AlertView::create(
        plat::localizedString("No internet connection"),
        plat::localizedString("This video cannot be uploaded because your are currently not connected to the "
                              "internet. Please ensure you have an internet connection and retry."),
        this, plat::localizedString("OK"));
    alert->setTag(kNoInternetAlertTag);
    alert->show();
}

void MumbletViewController::alertViewClickedButtonAtIndex(plat::AlertView& alert, int) {
    if (alert.tag() != kNoInternetAlertTag) return;
    plat::RunLoop::main().performAfterDelay(this, kReshowCall, {}, kSheetReshowDelay,
                                            [this] { reshowActionSheet(); });
}

bool MumbletViewController::hasInternetReachability() const {
    const auto* delegate =
        dynamic_cast<const MumbletAppDelegate*>(plat::Application::sharedApplication().delegate());
    const ReachabilityObserver* observer = delegate ? delegate->reachObserver() : nullptr;
    return observer && observer->hasInternetReachability();
}

void MumbletViewController::shareVideo(int32_t shareType) {
    pauseAnimations();
    shareType_ = shareType;
    auto shareMainView = std::make_shared<ShareMainView>(ShareMainView::interfaceFileName(isTablet()));
    if (isTablet()) shareMainView->setModalPresentationStyle(plat::ModalPresentationStyle::FormSheet);
    shareMainView->setShareType(shareType);
    shareMainView->setDelegate(this);
    // The presentation keeps the screen; its way out ends it.
    presentModalViewController(std::move(shareMainView), isTablet());
}

// ---- Sharing screen callbacks ----

void MumbletViewController::shareMainViewDidClose() {
    actionSheetOutsideClicks_ = 0;
    toggleAllControls(true);
    resumeAnimations();
}

plat::ImageRef MumbletViewController::getAnimationImage() const {
    if (myAnimatedView_ && myAnimatedView_->image()) return myAnimatedView_->image();
    return SoundAnimation::animationStartImage();
}
