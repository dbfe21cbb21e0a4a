#include "audio/SpeakHereController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>

using plat::AudioSession;
using plat::AudioSessionProperty;
using plat::OSStatus;

SpeakHereController::SpeakHereController() {
    initAudio();
}

SpeakHereController::~SpeakHereController() {
    mAlive.reset();
    if (AudioSessionListener::sharedListener().delegate() == this) AudioSessionListener::setDelegate(nullptr);
    mPlayer.reset();
    mRecorder.reset();
}

void SpeakHereController::initAudio() {
    mRecorder = std::make_unique<AQRecorder>();
    mPlayer = std::make_unique<AQPlayer>();
    mPlayer->mRecorder = mRecorder.get();
    setSilenceListeningTimeFromSettings();
    mPlayer->SetDataFormat(AQRecorder::GetRecordingAudioFormat());

    AudioSession& session = AudioSession::shared();
    OSStatus status = session.initialize([](uint32_t state) { AudioSessionListener::callDelegate(state); });
    if (status != plat::kAudioNoError) {
        std::fprintf(stderr, "ERROR INITIALIZING AUDIO SESSION! %d\n", static_cast<int>(status));
    } else {
        setCorrectSessionType(false);
        AudioSessionListener::fixAudioRouteIfNeeded();

        // Once the controller is gone its listeners do nothing.
        auto listener = [this, alive = std::weak_ptr<bool>(mAlive)](
                            AudioSessionProperty property, const plat::AudioSessionPropertyValue& value) {
            if (alive.lock()) propListener(property, value);
        };
        status = session.addPropertyListener(AudioSessionProperty::AudioRouteChange, listener);
        if (status != plat::kAudioNoError)
            std::fprintf(stderr, "ERROR ADDING AUDIO SESSION PROP LISTENER! %d\n", static_cast<int>(status));
        bool available = false;
        status = session.getInputAvailable(available);
        if (status != plat::kAudioNoError)
            std::fprintf(stderr, "ERROR GETTING INPUT AVAILABILITY! %d\n", static_cast<int>(status));
        else
            mAudioInputAvailable = available;
        status = session.addPropertyListener(AudioSessionProperty::AudioInputAvailable, listener);
        if (status != plat::kAudioNoError)
            std::fprintf(stderr, "ERROR ADDING AUDIO SESSION PROP LISTENER! %d\n", static_cast<int>(status));
        activateAudioSession(true);
    }
    mPlaybackWasInterrupted = false;
    mPlaybackWasPaused = false;
}

void SpeakHereController::record() {
    if (mRecorder->mIsRunning) {
        stopRecord();
        return;
    }
    // Only the name is kept: no file is written.
    mRecorder->StartRecord(dataFilePath("recordedFile.caf"));
    setFileDescriptionForFormat(mRecorder->mRecordFormat, "Recorded File");
}

void SpeakHereController::stopRecord() {
    mRecorder->StopRecord();
}

void SpeakHereController::play() {
    if (mPlayer->mIsRunning) {
        if (!mPlaybackWasPaused) {
            stopPlayQueue();
            return;
        }
        if (mPlayer->StartQueue(true) == plat::kAudioNoError) {
            mPlaybackWasPaused = false; // so that the next toggle stops it
            plat::NotificationCenter::defaultCenter().post(kPlaybackQueueResumedNotification, this);
        }
        return;
    }
    activateAudioSession(true);
    const OSStatus status = mPlayer->StartQueue(false);
    if (status != plat::kAudioNoError) {
        std::fprintf(stderr, "ERROR STARTING AUDIO QUEUE! %d\n", static_cast<int>(status));
        return;
    }
    plat::NotificationCenter::defaultCenter().post(kPlaybackQueueResumedNotification, this);
}

void SpeakHereController::setupPlayerWithRecordBuffer() {
    mPlayer->DisposeQueue(true);
    mPlayer->CreateQueueForSoundProcessingBuffer(mRecorder->mSoundProcessing.get(), mRecorder->mRecordFormat);
}

SpeakHereController::Snapshot SpeakHereController::snapshot() const {
    // One statement per read: their order is the protocol's.
    const AQRecorder& recorder = *mRecorder;
    const SoundProcessing& processing = *recorder.mSoundProcessing;
    Snapshot state;
    state.recorder.mIsRunning = recorder.mIsRunning.load();
    state.recorder.mStoppedOnError = recorder.mStoppedOnError.load();
    state.processing.mSpeechStarted = processing.mSpeechStarted.load();
    state.processing.mProcessingDone = processing.mProcessingDone.load();
    state.recorder.mProcessingFlushed = recorder.mProcessingFlushed.load();
    state.recorder.mInputMuted = recorder.mInputGate.inputMuted();
    // The pending start before the running state: the queue's report writes the running
    // state first and then clears the pending start, so the two never both read clear
    // while the player starts.
    state.player.mStartRequested = mPlayer->mStartRequested.load();
    state.player.mIsRunning = mPlayer->mIsRunning.load();
    state.player.mLoopSectionActive = mPlayer->mLoopSectionActive.load();
    state.processing.mDebugPD = processing.mDebugPD;
    state.processing.mDebugPS = processing.mDebugPS;
    return state;
}

void SpeakHereController::requestClearProcessingBuffer() {
    SoundProcessing& processing = *mRecorder->mSoundProcessing;
    processing.mClearRequested = true;
    mRecorder->mProcessingFlushed = false;
    processing.mProcessingDone = false;
}

void SpeakHereController::setInputMuted(bool muted) {
    mRecorder->mInputGate.setInputMuted(muted);
}

void SpeakHereController::setTalkLevelReceiver(TalkLevelReceiver* receiver) {
    mRecorder->mSoundProcessing->mAnimationTarget = receiver;
}

void SpeakHereController::setVoicesCount(int count) {
    mRecorder->mSoundProcessing->SetVoicesCount(count);
}

void SpeakHereController::setSoundMode(int mode) {
    mRecorder->mSoundProcessing->SetSoundMode(mode);
}

void SpeakHereController::setupPlayerWithFile(const std::string& path) {
    mPlayer->DisposeQueue(true);
    mPlayer->CreateQueueForFile(path);
}

void SpeakHereController::setupPlayerWithTake(const PlayedAudioRecorder* take) {
    mPlayer->DisposeQueue(true);
    mPlayer->CreateQueueForAnimRecordingBuffer(take, mRecorder->mRecordFormat);
}

std::unique_lock<std::recursive_mutex> SpeakHereController::lockTalkLevels() const {
    return mRecorder->mSoundProcessing->LockAnimationTarget();
}

void SpeakHereController::stopPlayQueue() {
    if (mPlayer->mIsRunning) mPlayer->StopQueue();
    mPlayer->DisposeQueue(true);
}

void SpeakHereController::pausePlayQueue() {
    mPlayer->PauseQueue();
    mPlaybackWasPaused = true;
}

void SpeakHereController::setCorrectSessionType(bool force) {
    AudioSessionListener::setCorrectSessionType(force);
    activateAudioSession(true);
}

void SpeakHereController::activateAudioSession(bool on) {
    AudioSessionListener::setDelegate(on ? this : nullptr);
    AudioSession::shared().setActive(on);
}

void SpeakHereController::setSilenceListeningTimeFromSettings() {
    mRecorder->mSoundProcessing->SetSilenceListeningTime(
        plat::UserDefaults::standard().boolForKey(kSilenceSettingKey));
}

void SpeakHereController::asInterruptionListener(uint32_t state) {
    if (state == 1) {
        if (mRecorder->mIsRunning) {
            stopRecord(); // listening is not resumed
        } else if (mPlayer->mIsRunning) {
            plat::NotificationCenter::defaultCenter().post(kPlaybackQueueStoppedNotification, this);
            mPlaybackWasInterrupted = true;
        }
    } else if (state == 0 && mPlaybackWasInterrupted) {
        mPlayer->StartQueue(true);
        plat::NotificationCenter::defaultCenter().post(kPlaybackQueueResumedNotification, this);
        mPlaybackWasInterrupted = false;
    }
}

void SpeakHereController::propListener(AudioSessionProperty property,
                                       const plat::AudioSessionPropertyValue& value) {
    if (property == AudioSessionProperty::AudioRouteChange) {
        AudioSessionListener::fixAudioRouteIfNeeded();
        return;
    }
    const auto* available = std::get_if<uint32_t>(&value);
    if (property != AudioSessionProperty::AudioInputAvailable || !available) return;
    setAudioInputAvailable(*available != 0);
    AudioSessionListener::getAudioRoute();
    setCorrectSessionType(false); // the category follows the microphone
    if (mDelegate) mDelegate->audioInputChanged(*this);
}

void SpeakHereController::setFileDescriptionForFormat(const plat::CAStreamBasicDescription& format,
                                                      const std::string& /*name*/) {
    char text[128];
    std::snprintf(text, sizeof text, "(%d ch. %s @ %g Hz)", static_cast<int>(format.mChannelsPerFrame),
                  OSTypeToStr(format.mFormatID).c_str(), format.mSampleRate);
    mFileDescription = text;
}

std::string SpeakHereController::dataFilePath(const std::string& name) {
    return plat::Paths::appendPathComponent(plat::Paths::documentsDirectory(), name);
}

std::string SpeakHereController::OSTypeToStr(uint32_t type) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(type >> shift);
        if (c >= 0x20 && c <= 0x7e && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}
