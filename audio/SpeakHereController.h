#pragma once
// The main screen's audio controller: it owns the recorder and the player and binds them,
// reads the silence-length setting, sets up the audio session (category, activation,
// interruptions, route and microphone listeners), keeps the sound on the loudspeaker and
// offers the main screen its toggles: listen, play, load the player with the chorus,
// stop the player.
//
// The main screen reads and writes the recorder's and the player's flags directly; its
// talk sequence is record() (stops listening), setupPlayerWithRecordBuffer(), play().
//
// Threads: main thread only; the session's listeners arrive there too.
#include "audio/AQPlayer.h"
#include "audio/AQRecorder.h"
#include "audio/AudioSessionListener.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/CAStreamBasicDescription.h"

#include <cstdint>
#include <memory>
#include <string>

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
