#include "platform/audio/backends/sdl/SdlAudioBackend.h"

#include <SDL.h>

#include <atomic>

namespace plat {

namespace {

class SdlStream final : public AudioDeviceStream {
  public:
    SdlStream(AudioDirection direction, AudioStreamClient& client) : direction_(direction), client_(client) {}
    ~SdlStream() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_); // waits for SDL's thread to end
    }

    OSStatus start() override {
        if (device_ == 0) {
            const bool input = direction_ == AudioDirection::Input;
            if (input && SDL_GetNumAudioDevices(1) <= 0) return kAudioDeviceUnavailableError;
            SDL_AudioSpec wanted{};
            wanted.freq = static_cast<int>(kDeviceSampleRate);
            wanted.format = AUDIO_S16SYS;
            wanted.channels = 1;
            wanted.samples = SdlAudioBackend::kPeriodFrames;
            wanted.callback = &SdlStream::callback;
            wanted.userdata = this;
            SDL_AudioSpec obtained{};
            // No allowed changes: SDL converts to the hardware's format itself.
            device_ = SDL_OpenAudioDevice(nullptr, input ? 1 : 0, &wanted, &obtained, 0);
            if (device_ == 0) return input ? kAudioDeviceUnavailableError : kAudioQueueCannotStartError;
        }
        running_ = true;
        client_.streamBegan(); // before SDL's first call
        SDL_PauseAudioDevice(device_, 0);
        return kAudioNoError;
    }

    OSStatus stop() override {
        running_ = false;
        if (device_ == 0) return kAudioNoError;
        SDL_PauseAudioDevice(device_, 1);
        // SDL calls back holding the device's lock: once we hold it, no call is in progress.
        SDL_LockAudioDevice(device_);
        SDL_UnlockAudioDevice(device_);
        return kAudioNoError;
    }

  private:
    static void SDLCALL callback(void* userData, Uint8* stream, int length) {
        auto* self = static_cast<SdlStream*>(userData);
        auto* samples = reinterpret_cast<int16_t*>(stream);
        const auto frames = static_cast<uint32_t>(length) / sizeof(int16_t);
        if (self->direction_ == AudioDirection::Output) {
            if (self->running_)
                self->client_.renderOutput(samples, frames);
            else
                SDL_memset(stream, 0, static_cast<size_t>(length));
        } else if (self->running_) {
            self->client_.captureInput(samples, frames, self->framesCaptured_);
            self->framesCaptured_ += frames;
        }
    }

    const AudioDirection direction_;
    AudioStreamClient& client_;
    SDL_AudioDeviceID device_ = 0;
    std::atomic<bool> running_{false};
    int64_t framesCaptured_ = 0; // SDL's thread only
};

} // namespace

SdlAudioBackend::SdlAudioBackend() {
    inputAvailable_ = SDL_GetNumAudioDevices(1) > 0;
}

OSStatus SdlAudioBackend::create(std::unique_ptr<SdlAudioBackend>& backend, std::string& error) {
    backend.reset();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("cannot start SDL audio: ") + SDL_GetError();
        return kAudioDeviceUnavailableError;
    }
    backend.reset(new SdlAudioBackend());
    return kAudioNoError;
}

SdlAudioBackend::~SdlAudioBackend() {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

OSStatus SdlAudioBackend::openStream(AudioDirection direction, AudioStreamClient& client,
                                     std::unique_ptr<AudioDeviceStream>& stream) {
    stream = std::make_unique<SdlStream>(direction, client);
    return kAudioNoError;
}

void SdlAudioBackend::handleEvent(const SDL_Event& event) {
    if ((event.type == SDL_AUDIODEVICEADDED || event.type == SDL_AUDIODEVICEREMOVED) &&
        event.adevice.iscapture)
        refreshInputAvailability();
}

void SdlAudioBackend::refreshInputAvailability() {
    const bool available = SDL_GetNumAudioDevices(1) > 0;
    if (available == inputAvailable_) return;
    inputAvailable_ = available;
    inputAvailabilityChanged(available);
}

std::string SdlAudioBackend::driverName() const {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver ? driver : "";
}

} // namespace plat
