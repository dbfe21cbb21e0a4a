#pragma once
// The real microphone and speakers through SDL2.
//
// Gives: the default playback and recording devices at 11025 Hz mono 16-bit (SDL
// converts to whatever the hardware wants), each stream opened when its queue first
// starts and closed with the queue; the microphone's availability, recounted when the
// front end passes on SDL's device-added and device-removed events (or calls
// refreshInputAvailability). Runs under any SDL audio driver, including "disk"
// (SDL_AUDIODRIVER=disk, files named by SDL_DISKAUDIOFILE and SDL_DISKAUDIOFILEIN), which
// is how the tests use it without a sound card.
//
// Leaves out: device choice, SDL's event loop (the front end owns it), and telling a
// running input stream that its device went away (it just gets nothing more).
#include "platform/audio/AudioDevice.h"

#include <memory>
#include <string>

union SDL_Event;

namespace plat {

class SdlAudioBackend final : public AudioBackend {
  public:
    // Frames SDL moves per callback.
    static constexpr int kPeriodFrames = 512;

    // Initialises SDL's audio subsystem; on failure sets `error` to SDL's message.
    static OSStatus create(std::unique_ptr<SdlAudioBackend>& backend, std::string& error);
    ~SdlAudioBackend() override;

    const char* name() const override { return "sdl"; }
    bool deliversOnMainRunLoop() const override { return false; }
    OSStatus openStream(AudioDirection direction, AudioStreamClient& client,
                        std::unique_ptr<AudioDeviceStream>& stream) override;
    bool inputAvailable() const override { return inputAvailable_; }

    // Main thread: SDL_AUDIODEVICEADDED and SDL_AUDIODEVICEREMOVED of recording devices
    // recount the microphones; other events are ignored.
    void handleEvent(const SDL_Event& event);
    // Main thread: recounts the recording devices and reports a change.
    void refreshInputAvailability();
    // The SDL audio driver in use ("pulseaudio", "alsa", "disk", ...).
    std::string driverName() const;

  private:
    SdlAudioBackend();
    bool inputAvailable_ = false;
};

} // namespace plat
