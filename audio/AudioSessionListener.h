#pragma once
// The audio session as the audio engine uses it: one shared object that hands the
// session's interruptions to one delegate at a time, and class methods for the category,
// the microphone test and the loudspeaker route. All on the main thread.
#include <cstdint>
#include <optional>
#include <string>

class AudioSessionListenerDelegate {
  public:
    // 1: an interruption begins; 0: it ends.
    virtual void asInterruptionListener(uint32_t state) = 0;

  protected:
    ~AudioSessionListenerDelegate() = default;
};

class AudioSessionListener {
  public:
    explicit AudioSessionListener(AudioSessionListenerDelegate* delegate = nullptr) : mDelegate(delegate) {}

    static AudioSessionListener& sharedListener();
    // The shared listener's delegate (not owned); nullptr for none.
    static void setDelegate(AudioSessionListenerDelegate* delegate);
    // Hands an interruption state to the shared listener's delegate, if any.
    static void callDelegate(uint32_t state);

    // Play and record when forced or when a microphone is there, else playback only.
    static void setCorrectSessionType(bool force);
    static bool hasAudioInput();
    // Nothing when the session cannot say.
    static std::optional<std::string> getAudioRoute();
    // Sends the sound to the loudspeaker when the route would take it to the earpiece
    // (or, on the early iPod touch models, to a plugged-in headset).
    static void fixAudioRouteIfNeeded();
    // The early iPod touch models (iPod1,1, iPod2,1 and iPod3,1).
    static bool isPodTouch();
    static float getVolume();

    AudioSessionListenerDelegate* delegate() const { return mDelegate; }

  private:
    AudioSessionListenerDelegate* mDelegate;
};
