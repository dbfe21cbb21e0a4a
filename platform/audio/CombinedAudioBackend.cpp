#include "platform/audio/CombinedAudioBackend.h"

namespace plat {

OSStatus CombinedAudioBackend::create(AudioBackend& output, AudioBackend& input,
                                      std::unique_ptr<CombinedAudioBackend>& backend, std::string& error) {
    backend.reset();
    error.clear();
    if (output.deliversOnMainRunLoop() != input.deliversOnMainRunLoop()) {
        error = std::string("the sound devices \"") + output.name() + "\" and \"" + input.name() +
                "\" run on different clocks";
        return kAudioParamError;
    }
    backend.reset(new CombinedAudioBackend(output, input));
    input.setInputAvailabilityListener(
        [self = backend.get()](bool available) { self->inputAvailabilityChanged(available); });
    return kAudioNoError;
}

CombinedAudioBackend::~CombinedAudioBackend() {
    input_.setInputAvailabilityListener(nullptr);
}

OSStatus CombinedAudioBackend::openStream(AudioDirection direction, AudioStreamClient& client,
                                          std::unique_ptr<AudioDeviceStream>& stream) {
    return (direction == AudioDirection::Output ? output_ : input_).openStream(direction, client, stream);
}

OSStatus CombinedAudioBackend::enqueueFault(AudioDirection direction) {
    return (direction == AudioDirection::Output ? output_ : input_).enqueueFault(direction);
}

} // namespace plat
