#pragma once
// A sound device made of files, for headless runs and tests.
//
// Gives: a microphone that plays a sound file from the moment the device is created (any
// file libsndfile reads at a rate a microphone can have, up to an hour long, streamed from
// the file and converted to 11025 Hz mono with libswresample as the timeline reaches it, see
// MicrophoneFile.h; after its end, silence or white noise of a set amplitude), a speaker written to a 16-bit
// mono WAV file on the same timeline (silence wherever no output runs), an optional acoustic loopback (the
// speaker heard by the microphone after a delay, scaled by a gain), and injected faults: no microphone (also
// changed at run time, reported like a hot-plug), streams that fail to start, streams that begin late (a
// device still waking up) and buffers the queues fail to enqueue.
//
// Time: on the main run loop's clock (the default) the device moves one period of frames
// per event scheduled on that loop, so a virtual loop runs minutes of listening in a
// fraction of a second and the same inputs always give the same run; it only schedules
// events while some stream runs. On real threads it moves on a thread of its own at
// `speed` times real time, writing silence while nothing plays.
//
// Leaves out: more than one channel, other sample rates, latency other than one period.
#include "platform/audio/AudioDevice.h"

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

class VirtualAudioBackend final : public AudioBackend {
  public:
    enum class Clock { MainRunLoop, RealThread };

    struct Config {
        std::string microphoneFile; // empty: no file (only the noise floor)
        int noiseFloor = 0;         // peak of the noise after the file, in 16-bit units
        uint64_t noiseSeed = 1;
        std::string speakerFile; // empty: output is discarded
        bool loopback = false;
        double loopbackDelay = 0.05; // seconds
        double loopbackGain = 0.5;
        bool inputAvailable = true;
        uint32_t periodFrames = 512; // frames moved per device event
        Clock clock = Clock::MainRunLoop;
        double speed = 1.0; // RealThread only
    };

    // Opens the microphone file and creates the speaker file. On failure returns a
    // non-zero status and sets `error` to a message naming the file.
    static OSStatus create(const Config& config, std::unique_ptr<VirtualAudioBackend>& backend,
                           std::string& error);
    // Stops the device and finishes the speaker file.
    ~VirtualAudioBackend() override;

    const char* name() const override { return "virtual"; }
    bool deliversOnMainRunLoop() const override;
    OSStatus openStream(AudioDirection direction, AudioStreamClient& client,
                        std::unique_ptr<AudioDeviceStream>& stream) override;
    bool inputAvailable() const override;

    // Plugs the microphone in or out (main thread); the availability listener hears of it.
    // Without a microphone, input streams fail to start and running ones get nothing.
    void setInputAvailable(bool available);
    // The next `count` starts of streams of `direction` fail with `status`.
    void failNextStarts(AudioDirection direction, int count, OSStatus status = kAudioQueueCannotStartError);
    // The next `count` starts of streams of `direction` succeed, but the device begins them
    // only at its first period boundary `seconds` or more later: the queue hears then that
    // the stream began (and reports running), and it plays or hears from there on.
    void delayNextStarts(AudioDirection direction, int count, double seconds);
    // The next `count` enqueues of buffers on queues of `direction` fail with `status`
    // (any thread).
    void failNextEnqueues(AudioDirection direction, int count,
                          OSStatus status = kAudioDeviceUnavailableError);
    OSStatus enqueueFault(AudioDirection direction) override;

    // Frames of the device's timeline elapsed so far.
    int64_t currentFrame() const;
    // Pads the speaker file with silence up to now and closes it; later output is not
    // written. Returns the status of the file's writing.
    OSStatus finishSpeaker();

    class Device;

  private:
    explicit VirtualAudioBackend(std::shared_ptr<Device> device) : device_(std::move(device)) {}
    std::shared_ptr<Device> device_;
};

} // namespace plat
