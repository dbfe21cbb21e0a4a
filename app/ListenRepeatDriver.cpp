#include "app/ListenRepeatDriver.h"

#include "app/MumbletViewController.h"
#include "app/ScreenAnimations.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "recording/AnimRecording.h"
#include "recording/RecordingAnimation.h"

#include <cstdio>

namespace {

// The delayed calls' names, by which they are cancelled.
constexpr const char* kListeningPoll = "checkIfDoneRecording";
constexpr const char* kPlaybackPoll = "checkIfDonePlaying";
constexpr const char* kRestartCall = "startRecordingAfterInt";
constexpr const char* kResumeListeningCall = "resumeListeningFlag";

} // namespace

ListenRepeatDriver::ListenRepeatDriver(MumbletViewController& screen, ScreenAnimations& animations)
    : screen_(screen), animations_(animations) {}

// The screen's delayed calls aim at the screen itself, so that a pause cancels them all.
void ListenRepeatDriver::schedule(const char* action, double delay, void (ListenRepeatDriver::*call)()) {
    plat::RunLoop::main().performAfterDelay(&screen_, action, {}, delay, [this, call] { (this->*call)(); });
}

void ListenRepeatDriver::cancel(const char* action) {
    plat::RunLoop::main().cancelPreviousPerformRequests(&screen_, action, {});
}

bool ListenRepeatDriver::microphoneRuns() const {
    const SpeakHereController* audio = screen_.audioController();
    return audio && audio->snapshot().recorder.mIsRunning;
}

void ListenRepeatDriver::record() {
    SpeakHereController* audio = screen_.audioController();
    if (screen_.animationsPaused() || !audio) return;
    if (!microphoneRuns() && !audio->audioInputAvailable()) return;
    audio->record();
    if (microphoneRuns()) {
        // One listening poll at a time.
        cancel(kListeningPoll);
        checkIfDoneRecording();
    }
    updateStatus();
}

void ListenRepeatDriver::checkIfDoneRecording() {
    if (screen_.animationsPaused()) return;
    SpeakHereController* audio = screen_.audioController();
    // The order of the reads is the engine's contract: running, speech started, ended, processed.
    const SpeakHereController::Snapshot heard = audio ? audio->snapshot() : SpeakHereController::Snapshot{};
    if (!heard.recorder.mIsRunning) {
        // A microphone that stopped itself on an error comes back as after an interruption.
        if (heard.recorder.mStoppedOnError) {
            cancel(kRestartCall);
            schedule(kRestartCall, MumbletViewController::kRestartAfterInterruption,
                     &ListenRepeatDriver::startRecordingAfterInt);
        }
        updateStatus();
        return;
    }
    const std::shared_ptr<SoundAnimation>& current = animations_.current();
    bool processed = heard.recorder.mProcessingFlushed;
    if (heard.processing.mSpeechStarted && !heard.processing.mProcessingDone &&
        current != animations_.listen() && current != animations_.talk()) {
        playListenAnimation();
        // Its start may have dropped the utterance: the processed flag is read after it.
        processed = audio->snapshot().recorder.mProcessingFlushed;
    }
    if (processed) {
        AnimRecording::sharedRecording().markListeningStop();
        if (playTalkAnimation()) {
            schedule(kPlaybackPoll, MumbletViewController::kPollInterval,
                     &ListenRepeatDriver::checkIfDonePlaying);
        } else {
            signalClearSoundProcessingBuffer();
            schedule(kListeningPoll, MumbletViewController::kPollInterval,
                     &ListenRepeatDriver::checkIfDoneRecording);
        }
    } else {
        schedule(kListeningPoll, MumbletViewController::kPollInterval,
                 &ListenRepeatDriver::checkIfDoneRecording);
    }
    updateStatus();
}

void ListenRepeatDriver::checkIfDonePlaying() {
    const SpeakHereController::Snapshot::Player player = screen_.audioController()->snapshot().player;
    if (player.mIsRunning || player.mStartRequested) {
        schedule(kPlaybackPoll, MumbletViewController::kPollInterval,
                 &ListenRepeatDriver::checkIfDonePlaying);
        updateStatus();
        return;
    }
    const std::shared_ptr<BacteriaTalkAnimation> talk = animations_.talk();
    talk->setAnimationPaused(true);
    animations_.setCurrent(nullptr);
    talk->resetAnimation();
    if (!microphoneRuns()) record();
    updateStatus();
}

void ListenRepeatDriver::startRecordingLoop() {
    cancelRecordingLoop();
    checkIfDoneRecording();
}

void ListenRepeatDriver::cancelRecordingLoop() {
    cancel(kListeningPoll);
    cancel(kPlaybackPoll);
}

bool ListenRepeatDriver::playListenAnimation() {
    const std::shared_ptr<SoundAnimation> listen = animations_.listen();
    if (!canPlayAnimation(listen)) return false;
    playAnimation(listen);
    resetIdleTimer();
    AnimRecording::sharedRecording().markListeningStart();
    return true;
}

bool ListenRepeatDriver::playTalkAnimation() {
    const std::shared_ptr<SoundAnimation> talk = animations_.talk();
    if (!canPlayAnimation(talk) || screen_.animationsPaused()) return false;
    stopPlayingAudio();
    if (!microphoneRuns()) return false;
    SpeakHereController& audio = *screen_.audioController();
    // Never with the talk animation's lock held: stopping waits for the microphone's
    // thread, which holds that lock while it hands over the levels.
    audio.record();
    audio.setupPlayerWithRecordBuffer();
    playAnimation(talk);
    audio.play();
    return true;
}

void ListenRepeatDriver::playAnimation(const std::shared_ptr<SoundAnimation>& animation) {
    if (!canPlayAnimation(animation)) return;
    stopPlayingAudio();
    checkForListeningAnimationInteruption(animation.get());
    if (animations_.current()) animations_.current()->setAnimationPaused(true);
    animations_.setCurrent(animation);
    animation->play(screen_.myAnimatedView());
    updateStatus();
}

bool ListenRepeatDriver::canPlayAnimation(const std::shared_ptr<SoundAnimation>& animation) {
    if (!screen_.audioController() || !animation) return false;
    if (animation == animations_.talk() || animation == animations_.listen()) {
        const std::shared_ptr<SoundAnimation>& current = animations_.current();
        if (current && !current->animationPaused() && current->soundFilenames()) {
            signalClearSoundProcessingBuffer();
            return false;
        }
        return screen_.bacteriaCount() > 0;
    }
    // Only the take's replay plays on the scene otherwise.
    return animation == animations_.replay();
}

void ListenRepeatDriver::checkForListeningAnimationInteruption(const SoundAnimation* animation) {
    const std::shared_ptr<SoundAnimation>& current = animations_.current();
    if (!current || current != animations_.listen()) return;
    AnimRecording::sharedRecording().markListeningStop();
    if (animation == animations_.listen().get()) return;
    if (microphoneRuns()) {
        record();
        schedule(kRestartCall, MumbletViewController::kRestartAfterInterruption,
                 &ListenRepeatDriver::startRecordingAfterInt);
    }
}

void ListenRepeatDriver::startRecordingAfterInt() {
    if (!microphoneRuns() && !screen_.animationsPaused()) record();
}

void ListenRepeatDriver::stopAudioRecording() {
    cancelRecordingLoop();
    cancel(kRestartCall);
    if (microphoneRuns()) screen_.audioController()->stopRecord();
}

void ListenRepeatDriver::startAudioRecording() {
    signalClearSoundProcessingBuffer();
    if (!screen_.audioController()) return;
    if (microphoneRuns())
        startRecordingLoop();
    else
        record();
}

void ListenRepeatDriver::signalClearSoundProcessingBuffer() {
    if (SpeakHereController* audio = screen_.audioController()) audio->requestClearProcessingBuffer();
}

void ListenRepeatDriver::setShouldListenFlag(bool listen) {
    cancel(kResumeListeningCall);
    shouldListenFlag_ = listen;
    if (listen) {
        schedule(kResumeListeningCall, MumbletViewController::kListeningResumeDelay,
                 &ListenRepeatDriver::resumeListeningFlag);
    } else if (SpeakHereController* audio = screen_.audioController()) {
        audio->setInputMuted(true);
        signalClearSoundProcessingBuffer();
    }
}

void ListenRepeatDriver::resumeListeningFlag() {
    SpeakHereController* audio = screen_.audioController();
    if (!screen_.animationsPaused() && audio) audio->setInputMuted(false);
}

void ListenRepeatDriver::stopPlayingAudio() {
    SpeakHereController* audio = screen_.audioController();
    if (!audio || !audio->wasPlayQueueStarted()) return;
    audio->stopPlayQueue();
    AnimRecording::sharedRecording().clearAudioBufferFromRecordingTime(false);
}

void ListenRepeatDriver::play() {
    screen_.audioController()->play();
    updateStatus();
}

void ListenRepeatDriver::pauseAndResetCurrentAnimation() {
    checkForListeningAnimationInteruption(nullptr);
    animations_.setCurrent(nullptr);
    if (screen_.audioController()) signalClearSoundProcessingBuffer();
    const BacteriaAnimView::Population population = screen_.arrBacteria();
    for (const auto& character : population)
        if (!character->isMultiplyInProgress()) character->stopAnimatingAndReset();
}

void ListenRepeatDriver::audioInputChanged(SpeakHereController& controller) {
    if (screen_.animationsPaused()) return;
    if (controller.audioInputAvailable()) {
        if (!microphoneRuns() && !controller.snapshot().player.mIsRunning) record();
    } else if (microphoneRuns()) {
        record();
    }
}

void ListenRepeatDriver::animationPlaySound(const std::string& path) {
    animations_.talk()->setAnimationPaused(true);
    SpeakHereController& audio = *screen_.audioController();
    if (audio.snapshot().player.mIsRunning) play();
    audio.setupPlayerWithFile(path);
    play();
}

void ListenRepeatDriver::resetIdleTimer() {
    plat::Application& application = plat::Application::sharedApplication();
    application.setIdleTimerDisabled(true);
    application.setIdleTimerDisabled(false);
}

void ListenRepeatDriver::updateStatus() {
    const std::shared_ptr<plat::Label>& status = screen_.lblStatus();
    const SpeakHereController* audio = screen_.audioController();
    if (!status || !audio) return;
    const SpeakHereController::Snapshot engine = audio->snapshot();
    const char* state = "...";
    if (engine.recorder.mIsRunning && !engine.recorder.mInputMuted)
        state = "Listening...";
    else if (engine.player.mIsRunning)
        state = "Playing...";
    char text[96];
    std::snprintf(text, sizeof text, "%s (PD=%d,PS=%.1f)", state, engine.processing.mDebugPD,
                  static_cast<double>(engine.processing.mDebugPS));
    status->setText(text);
}
