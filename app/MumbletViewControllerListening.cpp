// The listen-then-repeat cycle: the microphone on and off, the 0.1 s polls of the audio
// engine's flags, the listen and talk animations at the right moments, listening again
// after the repeat, after an interruption and when a microphone appears.
#include "app/MumbletViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "recording/AnimRecording.h"
#include "recording/RecordingAnimation.h"

#include <any>
#include <cstdio>

namespace {

// The delayed calls' names, by which they are cancelled.
constexpr const char* kListeningPoll = "checkIfDoneRecording";
constexpr const char* kPlaybackPoll = "checkIfDonePlaying";
constexpr const char* kRestartCall = "startRecordingAfterInt";
constexpr const char* kResumeListeningCall = "resumeListeningFlag";

} // namespace

// Each call is queued on the main run loop under this object and the action name, and cancel drops
// every pending call of that name. Scheduling alone does not replace an earlier pending call, so
// callers that want only one in flight cancel first.
void MumbletViewController::schedule(const char* action, double delay,
                                     void (MumbletViewController::*call)()) {
    plat::RunLoop::main().performAfterDelay(this, action, {}, delay, [this, call] { (this->*call)(); });
}

void MumbletViewController::cancel(const char* action) {
    plat::RunLoop::main().cancelPreviousPerformRequests(this, action, {});
}

// False when there is no audio controller, so callers need no separate null check for the
// microphone state.
bool MumbletViewController::microphoneRuns() const {
    return audioController_ && audioController_->snapshot().recorder.mIsRunning;
}

// The raw pointer is taken before the move, which empties the argument. It is published with
// release ordering for the output queue's thread, which reads it in playbackQueueStarted, while
// the shared pointer keeps ownership on the main thread.
void MumbletViewController::setCurrAnimation(std::shared_ptr<SoundAnimation> animation) {
    currAnimationForAudio_.store(animation.get(), std::memory_order_release);
    currAnimation_ = std::move(animation);
}

// Nothing starts while the screen is paused, or when the microphone is off and there is no input
// to open. When the microphone already runs, the engine's record call stops it, and
// audioInputChanged and checkForListeningAnimationInteruption rely on that.
void MumbletViewController::record() {
    if (animationsPaused_ || !audioController_) return;
    if (!microphoneRuns() && !audioController_->audioInputAvailable()) return;
    audioController_->record();
    // The poll chain starts only if the microphone actually came on.
    if (microphoneRuns()) {
        // One listening poll at a time.
        cancel(kListeningPoll);
        checkIfDoneRecording();
    }
    updateStatus();
}

void MumbletViewController::checkIfDoneRecording() {
    // Returning without rescheduling ends the poll chain, and startRecordingLoop or record starts
    // it again.
    if (animationsPaused_) return;
    // The order of the reads is the engine's contract: running, speech started, ended, processed.
    const SpeakHereController::Snapshot heard =
        audioController_ ? audioController_->snapshot() : SpeakHereController::Snapshot{};
    // A stopped microphone ends the chain as well, and it restarts on its own only in the error
    // case.
    if (!heard.recorder.mIsRunning) {
        // A microphone that stopped itself on an error comes back as after an interruption.
        if (heard.recorder.mStoppedOnError) {
            cancel(kRestartCall);
            schedule(kRestartCall, kRestartAfterInterruption, &MumbletViewController::startRecordingAfterInt);
        }
        updateStatus();
        return;
    }
    bool processed = heard.recorder.mProcessingFlushed;
    // The listen animation starts once per utterance: the check skips it while the listen or talk
    // animation is already current.
    if (heard.processing.mSpeechStarted && !heard.processing.mProcessingDone &&
        currAnimation_ != listeningAnim_ && currAnimation_ != talkAnimation_) {
        playListenAnimation();
        // Its start may have dropped the utterance: the processed flag is read after it.
        processed = audioController_->snapshot().recorder.mProcessingFlushed;
    }
    // A finished utterance either hands over to the playback poll or, when the talk animation is
    // refused, has its buffer cleared and goes back to listening.
    if (processed) {
        AnimRecording::sharedRecording().markListeningStop();
        if (playTalkAnimation()) {
            schedule(kPlaybackPoll, kPollInterval, &MumbletViewController::checkIfDonePlaying);
        } else {
            signalClearSoundProcessingBuffer();
            schedule(kListeningPoll, kPollInterval, &MumbletViewController::checkIfDoneRecording);
        }
    } else {
        schedule(kListeningPoll, kPollInterval, &MumbletViewController::checkIfDoneRecording);
    }
    updateStatus();
}

void MumbletViewController::checkIfDonePlaying() {
    const SpeakHereController::Snapshot::Player player = audioController_->snapshot().player;
    // A start that was requested but has not yet set the running flag still counts as playing, so
    // the poll does not end between the request and the queue's start.
    if (player.mIsRunning || player.mStartRequested) {
        schedule(kPlaybackPoll, kPollInterval, &MumbletViewController::checkIfDonePlaying);
        updateStatus();
        return;
    }
    // The talk animation is paused before the current animation is cleared, and the microphone is
    // reopened only if nothing turned it back on meanwhile.
    talkAnimation_->setAnimationPaused(true);
    setCurrAnimation(nullptr);
    talkAnimation_->resetAnimation();
    if (!microphoneRuns()) record();
    updateStatus();
}

void MumbletViewController::startRecordingLoop() {
    // Both polls are cancelled so that only one chain, the listening one, runs afterwards.
    cancelRecordingLoop();
    checkIfDoneRecording();
}

void MumbletViewController::cancelRecordingLoop() {
    cancel(kListeningPoll);
    cancel(kPlaybackPoll);
}

bool MumbletViewController::playListenAnimation() {
    if (!canPlayAnimation(listeningAnim_)) return false;
    playAnimation(listeningAnim_);
    resetIdleTimer();
    AnimRecording::sharedRecording().markListeningStart();
    return true;
}

bool MumbletViewController::playTalkAnimation() {
    // The checks come before stopPlayingAudio, so a refused request leaves any playing sound
    // alone.
    if (!canPlayAnimation(talkAnimation_) || animationsPaused_) return false;
    stopPlayingAudio();
    if (!microphoneRuns()) return false;
    // Never with the talk animation's lock held: stopping waits for the microphone's
    // thread, which holds that lock while it hands over the levels.
    audioController_->record();
    audioController_->setupPlayerWithRecordBuffer();
    // The animation becomes current before the audio starts, so the output queue's start
    // notification finds it and syncs its clock to the sound.
    playAnimation(talkAnimation_);
    audioController_->play();
    return true;
}

void MumbletViewController::playAnimation(const std::shared_ptr<SoundAnimation>& animation) {
    if (!canPlayAnimation(animation)) return;
    stopPlayingAudio();
    checkForListeningAnimationInteruption(animation.get());
    // The previous animation is paused, not reset, when another one takes the scene.
    if (currAnimation_) currAnimation_->setAnimationPaused(true);
    setCurrAnimation(animation);
    animation->play(myAnimatedView_);
    updateStatus();
}

bool MumbletViewController::canPlayAnimation(const std::shared_ptr<SoundAnimation>& animation) {
    if (!audioController_ || !animation) return false;
    if (animation == talkAnimation_ || animation == listeningAnim_) {
        // A current, running animation with its own sounds blocks both listening and talking, and
        // its microphone buffer is cleared so the speech is not kept for later. Otherwise at least
        // one character must be on the scene.
        if (currAnimation_ && !currAnimation_->animationPaused() && currAnimation_->soundFilenames()) {
            signalClearSoundProcessingBuffer();
            return false;
        }
        return bacteriaCount() > 0;
    }
    // Only the take's replay plays on the scene otherwise.
    return animation == recAnimation_;
}

void MumbletViewController::checkForListeningAnimationInteruption(const SoundAnimation* animation) {
    // Only an interrupted listen animation matters. Switching to the listen animation again, or
    // passing null, still marks the listening stop. Any other animation also stops a running
    // microphone and reopens it after kRestartAfterInterruption.
    if (!currAnimation_ || currAnimation_ != listeningAnim_) return;
    AnimRecording::sharedRecording().markListeningStop();
    if (animation == listeningAnim_.get()) return;
    if (microphoneRuns()) {
        record();
        schedule(kRestartCall, kRestartAfterInterruption, &MumbletViewController::startRecordingAfterInt);
    }
}

void MumbletViewController::startRecordingAfterInt() {
    // The restart is skipped if something already reopened the microphone or the screen paused.
    if (!microphoneRuns() && !animationsPaused_) record();
}

void MumbletViewController::stopAudioRecording() {
    // The restart call is cancelled too, so nothing reopens the microphone after this stop.
    cancelRecordingLoop();
    cancel(kRestartCall);
    if (microphoneRuns()) audioController_->stopRecord();
}

void MumbletViewController::startAudioRecording() {
    signalClearSoundProcessingBuffer();
    if (!audioController_) return;
    if (microphoneRuns())
        startRecordingLoop();
    else
        record();
}

void MumbletViewController::signalClearSoundProcessingBuffer() {
    if (audioController_) audioController_->requestClearProcessingBuffer();
}

void MumbletViewController::setShouldListenFlag(bool listen) {
    // Cancelling first keeps a quick mute after an unmute from being undone by the still pending
    // delayed call. Unmuting waits kListeningResumeDelay, while muting is immediate and drops
    // whatever was buffered.
    cancel(kResumeListeningCall);
    shouldListenFlag_ = listen;
    if (listen) {
        schedule(kResumeListeningCall, kListeningResumeDelay, &MumbletViewController::resumeListeningFlag);
    } else if (audioController_) {
        audioController_->setInputMuted(true);
        signalClearSoundProcessingBuffer();
    }
}

void MumbletViewController::resumeListeningFlag() {
    // A screen that paused during the delay stays muted.
    if (!animationsPaused_ && audioController_) audioController_->setInputMuted(false);
}

void MumbletViewController::stopPlayingAudio() {
    if (!audioController_ || !audioController_->wasPlayQueueStarted()) return;
    audioController_->stopPlayQueue();
    AnimRecording::sharedRecording().clearAudioBufferFromRecordingTime(false);
}

void MumbletViewController::play() {
    audioController_->play();
    updateStatus();
}

void MumbletViewController::pauseAndResetCurrentAnimation() {
    checkForListeningAnimationInteruption(nullptr);
    setCurrAnimation(nullptr);
    if (audioController_) signalClearSoundProcessingBuffer();
    // The population is copied so that characters changing the list while they reset cannot
    // disturb the loop, and characters in the middle of multiplying are left as they are.
    const BacteriaAnimView::Population population = arrBacteria_;
    for (const auto& character : population)
        if (!character->isMultiplyInProgress()) character->stopAnimatingAndReset();
}

void MumbletViewController::audioInputChanged(SpeakHereController& controller) {
    if (animationsPaused_) return;
    // A newly available input opens the microphone unless it is already running or the player is
    // still playing. An input that has gone away closes a running microphone through record.
    if (controller.audioInputAvailable()) {
        if (!microphoneRuns() && !controller.snapshot().player.mIsRunning) record();
    } else if (microphoneRuns()) {
        record();
    }
}

void MumbletViewController::animationPlaySound(const std::string& path) {
    // The talk animation is paused first so that its playback gives way to the animation's own
    // sound file.
    talkAnimation_->setAnimationPaused(true);
    if (audioController_->snapshot().player.mIsRunning) play();
    audioController_->setupPlayerWithFile(path);
    play();
}

void MumbletViewController::playbackQueueStarted(const plat::Notification& notification) {
    // On the output queue's thread: only the waiting animation's clock is touched.
    const double* startTime = std::any_cast<double>(&notification.object);
    SoundAnimation* current = currAnimationForAudio_.load(std::memory_order_acquire);
    if (startTime && current && current->waitingForSoundSync())
        current->doSoundSyncWithTimeInterval(*startTime);
}

void MumbletViewController::resetIdleTimer() {
    plat::Application& application = plat::Application::sharedApplication();
    // Turning the idle timer off and on again restarts its countdown, so the device does not sleep
    // while someone is talking to it.
    application.setIdleTimerDisabled(true);
    application.setIdleTimerDisabled(false);
}

void MumbletViewController::updateStatus() {
    if (!lblStatus_ || !audioController_) return;
    const SpeakHereController::Snapshot engine = audioController_->snapshot();
    const char* state = "...";
    // A muted microphone does not count as listening. For example, PD=3 and PS=1.5 while listening
    // give "Listening... (PD=3,PS=1.5)", and snprintf truncates anything longer than the buffer.
    if (engine.recorder.mIsRunning && !engine.recorder.mInputMuted)
        state = "Listening...";
    else if (engine.player.mIsRunning)
        state = "Playing...";
    char text[96];
    std::snprintf(text, sizeof text, "%s (PD=%d,PS=%.1f)", state, engine.processing.mDebugPD,
                  static_cast<double>(engine.processing.mDebugPS));
    lblStatus_->setText(text);
}
