#pragma once
// The main screen's audio controller: it owns the recorder and the player and binds them,
// reads the silence-length setting, sets up the audio session (category, activation,
// interruptions, route and microphone listeners), keeps the sound on the loudspeaker and
// offers the main screen its toggles: listen, play, load the player with the chorus,
// stop the player.
//
// It is also the main screen's only way to the audio engine's state (the listening
// protocol, below): the screen reads a snapshot of the flags it polls and writes its
// requests through functions here, never the recorder's, speech processor's or player's
// members. The screen's talk sequence is record() (stops listening),
// setupPlayerWithRecordBuffer(), play().
//
// Threads: main thread only; the session's listeners arrive there too.
#include "audio/AQPlayer.h"
#include "audio/AQRecorder.h"
#include "audio/AudioSessionListener.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/CAStreamBasicDescription.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class PlayedAudioRecorder;
class SpeakHereController;

class SpeakHereControllerDelegate {
  public:
    // The microphone came or went (read audioInputAvailable()).
    virtual void audioInputChanged(SpeakHereController& /*controller*/) {}

  protected:
    ~SpeakHereControllerDelegate() = default;
};

class SpeakHereController : public AudioSessionListenerDelegate {
  public:
    static constexpr const char* kSilenceSettingKey = "longer_silence_listen";

    SpeakHereController();
    virtual ~SpeakHereController();
    SpeakHereController(const SpeakHereController&) = delete;
    SpeakHereController& operator=(const SpeakHereController&) = delete;

    void setDelegate(SpeakHereControllerDelegate* delegate) { mDelegate = delegate; }
    SpeakHereControllerDelegate* delegate() const { return mDelegate; }
    bool audioInputAvailable() const { return mAudioInputAvailable; }
    void setAudioInputAvailable(bool available) { mAudioInputAvailable = available; }

    AQRecorder& recorder() { return *mRecorder; }
    AQPlayer& player() { return *mPlayer; }

    // ---- The listening protocol ----
    //
    // The main screen never waits for the audio threads. The flags are atomics written by
    // the input and output queues' threads as they go and polled by the main thread, every
    // 0.1 s, without locks: a value one buffer late is simply read again at the next poll.
    // The requests write flags that the input queue's callback takes up at its next buffer.
    // Everything here is called on the main thread.
    //
    // The state the screen polls, by the engine's names for it.
    struct Snapshot {
        struct Recorder {
            bool mIsRunning = false;         // the microphone queue runs
            bool mStoppedOnError = false;    // it stopped itself on a refused buffer
            bool mProcessingFlushed = false; // an utterance is processed and ready to play
            bool mInputMuted = false;        // microphone buffers are ignored
        } recorder;
        struct SpeechProcessor {
            bool mSpeechStarted = false;  // speech heard in the current utterance
            bool mProcessingDone = false; // the current utterance has ended
            int mDebugPD = 0;             // diagnostics of the status text
            float mDebugPS = 0.0f;
        } processing;
        struct Player {
            uint32_t mIsRunning = 0;         // the output queue runs (as last reported)
            bool mStartRequested = false;    // started, and not yet reported running
            bool mLoopSectionActive = false; // a section of a file source loops
        } player;
    };
    // Reads the flags in the order the listening poll depends on: the microphone running,
    // speech started, the utterance ended, the utterance processed; then the rest, the
    // player's pending start before its running state.
    Snapshot snapshot() const;
    // Started and not yet stopped: the player's start is pending or its queue runs.
    bool wasPlayQueueStarted() const { return mPlayer->WasQueueStarted(); }

    // Drops the utterance: the speech processor clears its buffers at the next input
    // buffer, and the ended and processed flags read clear from now on.
    void requestClearProcessingBuffer();
    // Microphone buffers are ignored (true) or count again (false).
    void setInputMuted(bool muted);
    // Receiver of each utterance's talk levels (none: nullptr); not owned.
    void setTalkLevelReceiver(TalkLevelReceiver* receiver);
    // Voices of the chorus, main voice included (the engine keeps it to 0..6).
    void setVoicesCount(int count);
    void setSoundMode(int mode);

    // The next start plays the sound file at `path`.
    void setupPlayerWithFile(const std::string& path);
    // The next start plays a take's recorded audio, in the recording format.
    void setupPlayerWithTake(const PlayedAudioRecorder* take);
    // The format the microphone records in (valid once listening has started).
    const plat::CAStreamBasicDescription& recordFormat() const { return mRecorder->mRecordFormat; }
    // For a take stopped while the characters listen or talk: the utterance is finished
    // and copied with the microphone stopped, under the lock of lockTalkLevels().
    SoundProcessing& speechProcessor() { return *mRecorder->mSoundProcessing; }
    std::unique_lock<std::recursive_mutex> lockTalkLevels() const;

    // Toggles listening.
    void record();
    void stopRecord();
    // Toggles playing: stops a running player, resumes a paused one, starts an idle one.
    void play();
    // The next start plays the chorus of the last utterance.
    void setupPlayerWithRecordBuffer();
    void stopPlayQueue();
    void pausePlayQueue();

    void setCorrectSessionType(bool force);
    // Also makes the controller the receiver of interruptions (on) or no one (off).
    void activateAudioSession(bool on);
    // "longer_silence_listen": utterances end after 30 silent buffers instead of 5.
    void setSilenceListeningTimeFromSettings();

    void asInterruptionListener(uint32_t state) override;

    // "(1 ch. lpcm @ 11025 Hz)" for the recorder's format once listening has started.
    const std::string& fileDescription() const { return mFileDescription; }
    void setFileDescriptionForFormat(const plat::CAStreamBasicDescription& format, const std::string& name);

    // `name` in the user's documents folder.
    static std::string dataFilePath(const std::string& name);
    // A four-character code as text: printable characters as they are, others (and the
    // backslash) as "\\x%02x".
    static std::string OSTypeToStr(uint32_t type);

  private:
    void initAudio();
    void propListener(plat::AudioSessionProperty property, const plat::AudioSessionPropertyValue& value);

    std::unique_ptr<AQRecorder> mRecorder;
    std::unique_ptr<AQPlayer> mPlayer; // bound to mRecorder, so let go of first
    bool mPlaybackWasInterrupted = false;
    bool mPlaybackWasPaused = false;
    bool mAudioInputAvailable = false;
    SpeakHereControllerDelegate* mDelegate = nullptr;
    std::string mFileDescription;
    // Expires with the controller, silencing its session listeners.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
