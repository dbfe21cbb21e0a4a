#pragma once
// The device interface under the audio queues: what a sound backend fills in.
//
// A backend opens one stream per queue and direction. An open stream, once started,
// calls its client on the device's own thread (or, for a backend that runs on the main
// run loop's clock, from events on that loop): renderOutput asks for the next frames to
// play, captureInput hands over the frames just recorded. Every stream carries 16-bit
// signed mono frames at kDeviceSampleRate; the backend converts to what the hardware
// wants. The shape follows SDL's audio drivers: open, start, stop, close, and a
// callback that moves one block and returns (no locks the main thread holds, no
// allocation, no waiting).
//
// Gives: output and input streams, the microphone's availability and its changes
// (device hot-plug). Leaves out: device choice (always the default devices), routes,
// categories, interruptions and hardware volume.
#include "platform/audio/AudioStatus.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

inline constexpr double kDeviceSampleRate = 11025.0;

enum class AudioDirection { Output, Input };

// The queue's side of a stream.
class AudioStreamClient {
  public:
    // Output: fill `frames` samples to play now.
    virtual void renderOutput(int16_t* samples, uint32_t frames) = 0;
    // Input: `frames` samples were recorded; the first is frame `deviceFrame` of the
    // device's timeline.
    virtual void captureInput(const int16_t* samples, uint32_t frames, int64_t deviceFrame) = 0;
    // The device has begun what start() asked: once per successful start, before the first
    // call above that follows it; from inside start() when the device runs at once, else
    // later, from where those calls come (a device still waking up).
    virtual void streamBegan() = 0;

  protected:
    ~AudioStreamClient() = default;
};

// One open stream. Destroying it closes it; no client call runs after the destructor
// (or stop) returns.
class AudioDeviceStream {
  public:
    virtual ~AudioDeviceStream() = default;
    // Begins calling the client (see streamBegan).
    virtual OSStatus start() = 0;
    // Stops calling the client; waits for a call in progress. start() resumes.
    virtual OSStatus stop() = 0;
};

class AudioBackend {
  public:
    using InputAvailabilityListener = std::function<void(bool available)>;

    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;
    // True when the streams call their clients from events of the main run loop (so the
    // queues deliver their callbacks there too); false when they call from threads of
    // their own.
    virtual bool deliversOnMainRunLoop() const = 0;
    virtual OSStatus openStream(AudioDirection direction, AudioStreamClient& client,
                                std::unique_ptr<AudioDeviceStream>& stream) = 0;
    // A microphone is present.
    virtual bool inputAvailable() const = 0;
    // Asked by the queues at every enqueue of a buffer, on the enqueuing thread: a status
    // other than 0 refuses the buffer, as a device in trouble would. Only a test device
    // has faults to inject.
    virtual OSStatus enqueueFault(AudioDirection /*direction*/) { return kAudioNoError; }

    // Called on the main thread whenever the microphone comes or goes.
    void setInputAvailabilityListener(InputAvailabilityListener listener) { listener_ = std::move(listener); }

  protected:
    // Backends call this on the main thread when availability changed.
    void inputAvailabilityChanged(bool available) {
        if (listener_) listener_(available);
    }

  private:
    InputAvailabilityListener listener_;
};

// The backend the audio queues use; none until the front end (or a test) installs one.
// Not owned; it must outlive every queue made while it was installed.
AudioBackend* installedAudioBackend();
void installAudioBackend(AudioBackend* backend);

} // namespace plat
