#include "app/TakeControls.h"

#include "app/MumbletViewController.h"
#include "app/ScreenAnimations.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ViewAnimation.h"
#include "recording/AnimRecording.h"
#include "recording/RecordingAnimation.h"

#include <any>
#include <cmath>

namespace {

std::string recButtonName(int state) {
    return "RecButton" + std::to_string(state) + (MumbletViewController::isTablet() ? "-120.png" : ".png");
}

} // namespace

TakeControls::TakeControls(MumbletViewController& screen, ScreenAnimations& animations)
    : screen_(screen), animations_(animations) {}

TakeControls::~TakeControls() {
    stopTimer();
}

void TakeControls::setRecButtonImage(const std::string& name, bool animated) {
    const std::shared_ptr<plat::Button>& button = screen_.recordVideoButton();
    if (!button) return;
    button->setBackgroundImage(plat::imageNamed(name));
    button->setTitle("");
    if (const std::shared_ptr<plat::Label>& countDown = screen_.countDownLabel()) countDown->setText("");
    if (animated) {
        // A slow pulse of the button.
        button->setAlpha(0.3);
        plat::ViewAnimation::animate(0.5, [this] { screen_.recordVideoButton()->setAlpha(1.0); });
    } else {
        plat::ViewAnimation::animate(0.1, [this] { screen_.recordVideoButton()->setAlpha(1.0); });
    }
}

// ---- Record button and take ----

void TakeControls::toggleRecording() {
    const std::shared_ptr<RecordingAnimation>& replay = animations_.replay();
    if (replay && !replay->animationPaused())
        stopAnimationReplay();
    else if (AnimRecording::sharedRecording().isRecording())
        screen_.stopAnimationRecording();
    else
        startAnimationRecording();
}

void TakeControls::startAnimationRecording() {
    recButtonAnimImageIndex_ = -1;
    animateRecButtonImage();
    AnimRecording& take = AnimRecording::sharedRecording();
    take.startRecording();
    if (animations_.current() && animations_.current() == animations_.listen()) take.markListeningStart();
    take.addImage(screen_.backgroundImagePath());
    const BacteriaAnimView::Population population = screen_.arrBacteria();
    for (const auto& character : population)
        character->addStartImageToRecording();
    if (!recTimer_)
        recTimer_ = plat::RunLoop::main().scheduleTimer(MumbletViewController::kTakeTimerPeriod, true,
                                                        [this](plat::Timer&) { animationRecordingLoop(); });
}

void TakeControls::animationRecordingLoop() {
    animateRecButtonImage();
    AnimRecording& take = AnimRecording::sharedRecording();
    if (!take.isRecording()) return;
    const double t = take.recordingTime();
    if (t >= MumbletViewController::kTakeLimit) {
        screen_.stopAnimationRecording();
    } else if (t >= MumbletViewController::kCountDownStart && screen_.countDownLabel()) {
        screen_.countDownLabel()->setText(
            std::to_string(static_cast<int>(std::floor(MumbletViewController::kTakeLimit - t))));
    }
}

void TakeControls::animateRecButtonImage() {
    if (recButtonAnimImages_.empty()) return;
    recButtonAnimImageIndex_ =
        (recButtonAnimImageIndex_ + 1) % static_cast<int32_t>(recButtonAnimImages_.size());
    setRecButtonImage(recButtonAnimImages_[static_cast<size_t>(recButtonAnimImageIndex_)], false);
}

void TakeControls::stopTimer() {
    if (recTimer_) recTimer_->invalidate();
    recTimer_.reset();
}

void TakeControls::stopAnimationRecording(bool showSheet, bool deactivateSession) {
    stopTimer();
    const std::shared_ptr<SoundAnimation> current = animations_.current();
    AnimRecording& take = AnimRecording::sharedRecording();
    take.markRecordingStop();
    // The microphone and the output stop first: the speech processor is then ours alone.
    screen_.pauseAnimations(deactivateSession);
    if (take.isRecording()) {
        processBufferedAnimationRecording(current);
        take.stopRecording(SoundAnimation::animationStartImagePath());
    }
    if (showSheet) screen_.showActionSheet();
    setRecButtonImage(recButtonName(1), false);
}

void TakeControls::processBufferedAnimationRecording(const std::shared_ptr<SoundAnimation>& animation) {
    SpeakHereController* audio = screen_.audioController();
    if (!animation || !audio || (animation != animations_.listen() && animation != animations_.talk()))
        return;
    AnimRecording& take = AnimRecording::sharedRecording();
    SoundProcessing& processing = audio->speechProcessor();
    const bool listening = animation == animations_.listen();
    {
        // The microphone's thread holds this lock around each buffer; it has stopped, but
        // the levels go to the talk animation under the same lock as always.
        const auto lock = audio->lockTalkLevels();
        if (listening) {
            processing.FlushProcessingBuffer();
            take.markListeningStop();
        }
        take.addAudioFromSoundProcessingBufferToSoundStartMark(processing);
        processing.SyncAnimationFrames();
    }
    // After a listen phase the mouths start from the first level (the characters get the
    // levels just handed over); a repeat cut short goes on from the level it had reached.
    if (listening) animations_.talk()->resetTalkAnimation();

    const BacteriaAnimView::Population& characters = screen_.arrBacteria();
    int tail = 2 * static_cast<int>(characters.size());
    while (tail >= 0 && !characters.empty()) {
        take.seekRecordingOneFrameForward();
        const BacteriaAnimView::Population population = characters;
        for (const auto& character : population)
            character->addImageToRecording(character->talkAnimation()->nextFramePath());
        if (population.front()->talkAnimation()->isTalkAnimationOutOfSoundBins()) --tail;
    }
}

// ---- Replay ----

void TakeControls::startAnimationReplay() {
    screen_.toggleControls(false);
    if (const std::shared_ptr<plat::Button>& button = screen_.recordVideoButton()) button->setHidden(false);
    AnimRecording& take = AnimRecording::sharedRecording();
    if (take.isRecording()) take.stopRecording(SoundAnimation::animationStartImagePath());
    screen_.pauseAnimations(true);
    animations_.talk()->setAnimationPaused(true);
    const std::shared_ptr<RecordingAnimation> replay = animations_.replay();
    screen_.playAnimation(replay);
    SpeakHereController& audio = *screen_.audioController();
    audio.setupPlayerWithTake(replay->animRecording());
    replay->setWaitingForSoundSync(true);
    screen_.play();
    // A sound output that does not start (no sound card, a busy device) never reports
    // running: the replay then shows its pictures in silence on its own clock rather than
    // wait for it, and ends as any other.
    if (!audio.wasPlayQueueStarted()) replay->doSoundSyncWithTimeInterval(plat::now());
    setRecButtonImage(recButtonName(3), false);
    plat::Application::sharedApplication().setIdleTimerDisabled(true);
    isAnimationsReplayInProgress_ = true;
}

void TakeControls::stopAnimationReplay() {
    animations_.replay()->hideAllLayerViews();
    screen_.toggleControls(true);
    // The sheet's pause stops the replay's sound and frames if they still run.
    screen_.showActionSheet();
    setRecButtonImage(recButtonName(1), false);
    plat::Application::sharedApplication().setIdleTimerDisabled(false);
    isAnimationsReplayInProgress_ = false;
}

void TakeControls::playbackQueueStarted(const plat::Notification& notification) {
    // On the output queue's thread: only the waiting animation's clock is touched.
    const double* startTime = std::any_cast<double>(&notification.object);
    SoundAnimation* current = animations_.currentForAudio();
    if (startTime && current && current->waitingForSoundSync())
        current->doSoundSyncWithTimeInterval(*startTime);
}

void TakeControls::animationDidFinish(SoundAnimation& animation) {
    if (!animation.animationPaused()) return;
    screen_.stopPlayingAudio();
    if (&animation == animations_.replay().get()) stopAnimationReplay();
}

void TakeControls::animationPlaySound(const std::string& path) {
    screen_.animationPlaySound(path);
}
