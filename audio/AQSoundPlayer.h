#pragma once
// A stand-alone player for one sound file, with its own audio-session handling: offered
// for playing a file outside the main screen's cycle (nothing in the program uses it).
// It binds no recorder, so it leaves the microphone alone. Main thread only.
#include "audio/AQPlayer.h"
#include "audio/AudioSessionListener.h"

#include <cstdint>
#include <memory>
#include <string>

inline constexpr const char* kAQInterruptionListenerChangedNotification = "AQInterruptionListenerChanged";

class AQSoundPlayer : public AudioSessionListenerDelegate {
  public:
    AQSoundPlayer();
    virtual ~AQSoundPlayer();
    AQSoundPlayer(const AQSoundPlayer&) = delete;
    AQSoundPlayer& operator=(const AQSoundPlayer&) = delete;

    // Also makes this player the receiver of interruptions (on) or no one (off).
    void activateAudioSession(bool on);
    void playSoundFromFile(const std::string& path);
    void playSoundFromFile(const std::string& path, float volume);
    void startPlayQueue(bool resume);
    void stopPlayQueue();
    void pausePlayQueue();
    // Running: resume when paused, else stop. Idle: start.
    void playToggle();
    void setQueueVolume(float volume);
    void asInterruptionListener(uint32_t state) override;

    // `name` in the user's documents folder.
    static std::string dataFilePath(const std::string& name);

    AQPlayer& player() { return *mPlayer; }
    bool audioSessionActive() const { return mAudioSessionActive; }
    bool playbackWasPaused() const { return mPlaybackWasPaused; }

  private:
    void initAudio();
    bool isRunning() const { return mPlayer->mIsRunning != 0; }

    std::unique_ptr<AQPlayer> mPlayer;
    bool mPlaybackWasInterrupted = false;
    bool mPlaybackWasPaused = false;
    bool mAudioSessionActive = false;
};
