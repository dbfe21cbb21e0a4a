#include "audio/AQSoundPlayer.h"

#include "audio/SpeakHereController.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdio>

AQSoundPlayer::AQSoundPlayer() {
    initAudio();
}

AQSoundPlayer::~AQSoundPlayer() {
    mPlayer.reset();
    if (mAudioSessionActive)
        activateAudioSession(false);
    else if (AudioSessionListener::sharedListener().delegate() == this)
        AudioSessionListener::setDelegate(nullptr);
}

void AQSoundPlayer::initAudio() {
    mPlayer = std::make_unique<AQPlayer>();
    AudioSessionListener::setCorrectSessionType(false);
    AudioSessionListener::fixAudioRouteIfNeeded();
    activateAudioSession(true);
    mPlaybackWasInterrupted = false;
    mPlaybackWasPaused = false;
}

void AQSoundPlayer::activateAudioSession(bool on) {
    AudioSessionListener::setDelegate(on ? this : nullptr);
    if (plat::AudioSession::shared().setActive(on) == plat::kAudioNoError) {
        mAudioSessionActive = on;
        if (on)
            plat::NotificationCenter::defaultCenter().post(kAQInterruptionListenerChangedNotification, this);
    } else {
        mAudioSessionActive = !on;
    }
}

void AQSoundPlayer::playSoundFromFile(const std::string& path) {
    playSoundFromFile(path, 1.0f);
}

void AQSoundPlayer::playSoundFromFile(const std::string& path, float volume) {
    if (isRunning()) mPlayer->StopQueue();
    mPlayer->DisposeQueue(true);
    mPlayer->CreateQueueForFile(path);
    mPlayer->SetQueueVolume(volume);
    startPlayQueue(false);
}

void AQSoundPlayer::startPlayQueue(bool resume) {
    if (!mAudioSessionActive) {
        activateAudioSession(true);
        if (!mAudioSessionActive) return;
    }
    mPlaybackWasPaused = false;
    const plat::OSStatus status = mPlayer->StartQueue(resume);
    if (status != plat::kAudioNoError) {
        std::fprintf(stderr, "ERROR STARTING AUDIO QUEUE! %d\n", static_cast<int>(status));
        return;
    }
    plat::NotificationCenter::defaultCenter().post(kPlaybackQueueResumedNotification, this);
}

void AQSoundPlayer::stopPlayQueue() {
    if (isRunning()) mPlayer->StopQueue();
    mPlayer->DisposeQueue(true);
    mPlaybackWasPaused = false;
}

void AQSoundPlayer::pausePlayQueue() {
    if (!isRunning()) return;
    mPlayer->PauseQueue();
    mPlaybackWasPaused = true;
}

void AQSoundPlayer::playToggle() {
    if (isRunning()) {
        if (mPlaybackWasPaused)
            startPlayQueue(true);
        else
            stopPlayQueue();
    } else {
        startPlayQueue(false);
    }
}

void AQSoundPlayer::setQueueVolume(float volume) {
    mPlayer->SetQueueVolume(volume);
}

void AQSoundPlayer::asInterruptionListener(uint32_t state) {
    if (state == 1) {
        if (isRunning()) {
            plat::NotificationCenter::defaultCenter().post(kPlaybackQueueStoppedNotification, this);
            mPlaybackWasInterrupted = true;
        }
    } else if (state == 0 && mPlaybackWasInterrupted) {
        mPlayer->StartQueue(true);
        mPlaybackWasInterrupted = false;
    }
}

std::string AQSoundPlayer::dataFilePath(const std::string& name) {
    return SpeakHereController::dataFilePath(name);
}
