#include "audio/AudioSessionListener.h"

#include "platform/audio/AudioSession.h"
#include "platform/foundation/Device.h"

#include <cstdio>

using plat::AudioSession;

AudioSessionListener& AudioSessionListener::sharedListener() {
    static AudioSessionListener shared(nullptr);
    return shared;
}

void AudioSessionListener::setDelegate(AudioSessionListenerDelegate* delegate) {
    sharedListener().mDelegate = delegate;
}

void AudioSessionListener::callDelegate(uint32_t state) {
    if (AudioSessionListenerDelegate* delegate = sharedListener().mDelegate)
        delegate->asInterruptionListener(state);
}

void AudioSessionListener::setCorrectSessionType(bool force) {
    const auto category = force || hasAudioInput() ? plat::AudioSessionCategory::PlayAndRecord
                                                   : plat::AudioSessionCategory::MediaPlayback;
    if (AudioSession::shared().setCategory(category) != plat::kAudioNoError)
        std::fputs("couldn't set audio category!\n", stderr);
}

bool AudioSessionListener::hasAudioInput() {
    bool available = false;
    if (AudioSession::shared().getInputAvailable(available) != plat::kAudioNoError) return false;
    return available;
}

std::optional<std::string> AudioSessionListener::getAudioRoute() {
    std::string route;
    if (AudioSession::shared().getAudioRoute(route) != plat::kAudioNoError) return std::nullopt;
    return route;
}

void AudioSessionListener::fixAudioRouteIfNeeded() {
    const std::optional<std::string> route = getAudioRoute();
    if (!route) return;
    const bool toReceiver = route->find("ReceiverAndMicrophone") != std::string::npos;
    const bool podHeadset = isPodTouch() && route->find("HeadsetInOut") != std::string::npos;
    if (!toReceiver && !podHeadset) return;
    const plat::OSStatus status =
        AudioSession::shared().setOverrideAudioRoute(plat::AudioRouteOverride::Speaker);
    if (status != plat::kAudioNoError)
        std::fprintf(stderr, "ERROR SETTING AUDIO OUTPUT ROUTE! %d\n", static_cast<int>(status));
}

bool AudioSessionListener::isPodTouch() {
    const int code = plat::Device::modelCode(plat::Device::modelIdentifier());
    return code >= 5 && code <= 7;
}

float AudioSessionListener::getVolume() {
    float volume = 0.0f;
    AudioSession::shared().getOutputVolume(volume);
    return volume;
}
