#pragma once
// One backend's speakers with another backend's microphone, as one sound device: how the
// window plays through the real speakers while a sound file stands in for a microphone.
//
// Gives: output streams (and their enqueue faults) of the output backend; input streams,
// the microphone's availability and its changes (and input enqueue faults) of the input
// backend. Both backends must call their clients the same way (both on threads of their
// own, or both from the main run loop); create() refuses a pair that does not.
//
// Leaves out: owning the two backends (they must outlive this one) and keeping the two
// devices' clocks in step (each runs on its own).
#include "platform/audio/AudioDevice.h"

#include <memory>
#include <string>

namespace plat {

class CombinedAudioBackend final : public AudioBackend {
  public:
    // Takes over the input backend's availability listener. On failure returns a non-zero
    // status and sets `error`.
    static OSStatus create(AudioBackend& output, AudioBackend& input,
                           std::unique_ptr<CombinedAudioBackend>& backend, std::string& error);
    ~CombinedAudioBackend() override;

    const char* name() const override { return "combined"; }
    bool deliversOnMainRunLoop() const override { return output_.deliversOnMainRunLoop(); }
    OSStatus openStream(AudioDirection direction, AudioStreamClient& client,
                        std::unique_ptr<AudioDeviceStream>& stream) override;
    bool inputAvailable() const override { return input_.inputAvailable(); }
    OSStatus enqueueFault(AudioDirection direction) override;

  private:
    CombinedAudioBackend(AudioBackend& output, AudioBackend& input) : output_(output), input_(input) {}

    AudioBackend& output_;
    AudioBackend& input_;
};

} // namespace plat
