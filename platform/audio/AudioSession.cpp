/*
 * Models one audio session: category, output port, speaker override, microphone availability,
 * receiver presence and volume all live in a shared State guarded by one mutex, and the route name
 * is derived from them on demand. Each change saves the route under the lock, changes fields,
 * releases the lock, then compares routes and posts any notice to the main run loop. Most calls
 * return the not-initialized error until initialize() succeeds. failNext() makes the next calls of
 * a given kind return a chosen status before they do anything else.
 */
#include "platform/audio/AudioSession.h"

#include "platform/audio/AudioDevice.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace plat {

// Held by shared_ptr so that posted notices can keep a weak_ptr; if the session is gone when a
// notice runs, the notice is dropped.
struct AudioSession::State : std::enable_shared_from_this<State> {
    struct Listener {
        ListenerId id;
        AudioSessionProperty property;
        // Shared so a notice can copy the callables out under the lock and run them after
        // releasing it, letting a listener call back into the session without deadlocking.
        std::shared_ptr<PropertyListener> call;
    };
    struct Failure {
        int count = 0;
        OSStatus status = kAudioNoError;
    };

    mutable std::mutex mutex;
    bool initialized = false;
    bool active = false;
    bool inputAvailable = false;
    bool hasReceiver = false;
    AudioSessionCategory category = AudioSessionCategory::SoloAmbientSound;
    AudioOutputPort port = AudioOutputPort::BuiltIn;
    AudioRouteOverride routeOverride = AudioRouteOverride::None;
    float volume = 1.0f;
    std::shared_ptr<InterruptionListener> interruption;
    std::vector<Listener> listeners;
    ListenerId nextId = 1;
    std::map<AudioSessionCall, Failure> failures;
    std::string microphoneAdvice;

    // With `mutex` held: the injected failure of the next such call, if any.
    OSStatus injected(AudioSessionCall call) {
        auto found = failures.find(call);
        // A zero count means no failure. A negative count never reaches zero, so every such call
        // fails.
        if (found == failures.end() || found->second.count == 0) return kAudioNoError;
        --found->second.count;
        return found->second.status;
    }

    // With `mutex` held: the status a call gets before it does anything.
    OSStatus admit(AudioSessionCall call) {
        // The injected failure comes before the initialized check and is used up even on an
        // uninitialized session: after failNext(SetActive, X, 2), two setActive() calls return X
        // whatever the state.
        const OSStatus failure = injected(call);
        if (failure != kAudioNoError) return failure;
        return initialized ? kAudioNoError : kAudioSessionNotInitializedError;
    }

    // With `mutex` held.
    std::string route() const {
        // Example: BuiltIn port, PlayAndRecord, a receiver, microphone available and no override
        // gives "ReceiverAndMicrophone"; a Speaker override turns it into "SpeakerAndMicrophone".
        const bool recording = category == AudioSessionCategory::PlayAndRecord;
        const bool speakerForced = recording && routeOverride == AudioRouteOverride::Speaker;
        switch (port) {
        case AudioOutputPort::Headset:
            if (speakerForced) return "SpeakerAndMicrophone";
            return recording ? "HeadsetInOut" : "Headset";
        case AudioOutputPort::Headphones:
            if (speakerForced) return inputAvailable ? "SpeakerAndMicrophone" : "Speaker";
            return recording && inputAvailable ? "HeadphonesAndMicrophone" : "Headphone";
        case AudioOutputPort::BuiltIn:
            break;
        }
        // Outside PlayAndRecord the built-in port is always "Speaker", whatever the receiver or
        // override.
        if (!recording) return "Speaker";
        const bool receiver = hasReceiver && !speakerForced;
        if (!inputAvailable) return receiver ? "Receiver" : "Speaker";
        return receiver ? "ReceiverAndMicrophone" : "SpeakerAndMicrophone";
    }

    // Posts the notice to the listeners of `property` registered when it is delivered.
    void notify(AudioSessionProperty property, AudioSessionPropertyValue value) {
        RunLoop::main().post([weak = weak_from_this(), property, value = std::move(value)] {
            const std::shared_ptr<State> self = weak.lock();
            if (!self) return;
            std::vector<std::shared_ptr<PropertyListener>> calls;
            {
                std::lock_guard lock(self->mutex);
                // Listeners are chosen when the notice runs, not when it is posted: one added in
                // between receives it, and one removed in between does not.
                for (const Listener& listener : self->listeners)
                    if (listener.property == property) calls.push_back(listener.call);
            }
            for (const auto& call : calls)
                (*call)(property, value);
        });
    }

    void notifyRouteChangeSince(const std::string& before, AudioRouteChangeReason reason) {
        std::string after;
        {
            std::lock_guard lock(mutex);
            after = route();
        }
        // The notice goes out only when the route name changed, and it carries the reason and the
        // route before the change.
        if (after != before) notify(AudioSessionProperty::AudioRouteChange, AudioRouteChange{reason, before});
    }

    void notifyInterruption(uint32_t state) {
        RunLoop::main().post([weak = weak_from_this(), state] {
            const std::shared_ptr<State> self = weak.lock();
            if (!self) return;
            std::shared_ptr<InterruptionListener> listener;
            {
                std::lock_guard lock(self->mutex);
                listener = self->interruption;
            }
            // Both checks are needed because initialize() may store an empty function.
            if (listener && *listener) (*listener)(state);
        });
    }

    void microphoneChanged(bool available) {
        std::string before;
        {
            std::lock_guard lock(mutex);
            // A repeated report of the same availability changes nothing and posts nothing.
            if (available == inputAvailable) return;
            before = route();
            inputAvailable = available;
        }
        // The availability notice is posted before the route change notice.
        notify(AudioSessionProperty::AudioInputAvailable, static_cast<uint32_t>(available ? 1 : 0));
        notifyRouteChangeSince(before, available ? AudioRouteChangeReason::NewDeviceAvailable
                                                 : AudioRouteChangeReason::OldDeviceUnavailable);
    }
};

namespace {
// installShared(nullptr) makes shared() return the fallback again.
std::atomic<AudioSession*> gInstalled{nullptr};
} // namespace

AudioSession::AudioSession() : state_(std::make_shared<State>()) {}

AudioSession::~AudioSession() = default;

AudioSession& AudioSession::shared() {
    if (AudioSession* installed = gInstalled.load(std::memory_order_acquire)) return *installed;
    // Built on first use, only when no session is installed at that moment.
    static AudioSession fallback;
    return fallback;
}

void AudioSession::installShared(AudioSession* session) {
    gInstalled.store(session, std::memory_order_release);
}

OSStatus AudioSession::initialize(InterruptionListener listener) {
    AudioBackend* backend = installedAudioBackend();
    {
        std::lock_guard lock(state_->mutex);
        // initialize() skips admit() because being uninitialized is the normal case here; a second
        // call fails with the already-initialized error.
        if (const OSStatus failure = state_->injected(AudioSessionCall::Initialize)) return failure;
        if (state_->initialized) return kAudioSessionAlreadyInitializedError;
        state_->initialized = true;
        state_->interruption = std::make_shared<InterruptionListener>(std::move(listener));
        // With no backend, input stays unavailable and no availability listener is registered.
        state_->inputAvailable = backend && backend->inputAvailable();
    }
    if (backend)
        backend->setInputAvailabilityListener([weak = std::weak_ptr<State>(state_)](bool available) {
            if (const auto state = weak.lock()) state->microphoneChanged(available);
        });
    return kAudioNoError;
}

OSStatus AudioSession::setActive(bool active) {
    std::lock_guard lock(state_->mutex);
    if (const OSStatus status = state_->admit(AudioSessionCall::SetActive)) return status;
    state_->active = active;
    return kAudioNoError;
}

bool AudioSession::isActive() const {
    std::lock_guard lock(state_->mutex);
    return state_->active;
}

OSStatus AudioSession::setCategory(AudioSessionCategory category) {
    std::string before;
    {
        std::lock_guard lock(state_->mutex);
        if (const OSStatus status = state_->admit(AudioSessionCall::SetCategory)) return status;
        // Setting the current category again keeps the override and posts nothing.
        if (category == state_->category) return kAudioNoError;
        before = state_->route();
        state_->category = category;
        // A new category clears the speaker override.
        state_->routeOverride = AudioRouteOverride::None;
    }
    state_->notifyRouteChangeSince(before, AudioRouteChangeReason::CategoryChange);
    return kAudioNoError;
}

OSStatus AudioSession::getCategory(AudioSessionCategory& category) const {
    std::lock_guard lock(state_->mutex);
    // Neither this getter nor getOutputVolume() can receive an injected failure; they only check
    // initialization.
    if (!state_->initialized) return kAudioSessionNotInitializedError;
    category = state_->category;
    return kAudioNoError;
}

OSStatus AudioSession::getInputAvailable(bool& available) const {
    std::lock_guard lock(state_->mutex);
    if (const OSStatus status = state_->admit(AudioSessionCall::GetInputAvailable)) return status;
    available = state_->inputAvailable;
    return kAudioNoError;
}

OSStatus AudioSession::getAudioRoute(std::string& route) const {
    std::lock_guard lock(state_->mutex);
    if (const OSStatus status = state_->admit(AudioSessionCall::GetAudioRoute)) return status;
    route = state_->route();
    return kAudioNoError;
}

OSStatus AudioSession::setOverrideAudioRoute(AudioRouteOverride routeOverride) {
    std::string before;
    {
        std::lock_guard lock(state_->mutex);
        if (const OSStatus status = state_->admit(AudioSessionCall::SetOverrideAudioRoute)) return status;
        // The override is accepted only in PlayAndRecord, the only category in which route() reads
        // it.
        if (state_->category != AudioSessionCategory::PlayAndRecord)
            return kAudioSessionIncompatibleCategoryError;
        before = state_->route();
        state_->routeOverride = routeOverride;
    }
    state_->notifyRouteChangeSince(before, AudioRouteChangeReason::Override);
    return kAudioNoError;
}

OSStatus AudioSession::getOutputVolume(float& volume) const {
    std::lock_guard lock(state_->mutex);
    if (!state_->initialized) return kAudioSessionNotInitializedError;
    volume = state_->volume;
    return kAudioNoError;
}

OSStatus AudioSession::addPropertyListener(AudioSessionProperty property, PropertyListener listener,
                                           ListenerId* id) {
    // An empty listener is rejected before the lock, so it uses up no injected failure.
    if (!listener) return kAudioParamError;
    std::lock_guard lock(state_->mutex);
    if (const OSStatus status = state_->admit(AudioSessionCall::AddPropertyListener)) return status;
    // Ids count up from 1 and are never reused.
    const ListenerId made = state_->nextId++;
    state_->listeners.push_back({made, property, std::make_shared<PropertyListener>(std::move(listener))});
    if (id) *id = made;
    return kAudioNoError;
}

OSStatus AudioSession::removePropertyListener(ListenerId id) {
    std::lock_guard lock(state_->mutex);
    const auto removed =
        std::erase_if(state_->listeners, [id](const State::Listener& l) { return l.id == id; });
    // Works with or without initialize(); an unknown or already removed id gets the param error.
    return removed > 0 ? kAudioNoError : kAudioParamError;
}

void AudioSession::setMicrophoneAdvice(std::string advice) {
    std::lock_guard lock(state_->mutex);
    state_->microphoneAdvice = std::move(advice);
}

std::string AudioSession::microphoneAdvice() const {
    std::lock_guard lock(state_->mutex);
    return state_->microphoneAdvice;
}

void AudioSession::setHasReceiver(bool hasReceiver) {
    std::string before;
    {
        std::lock_guard lock(state_->mutex);
        // Works even before initialize() and may post a route change notice.
        before = state_->route();
        state_->hasReceiver = hasReceiver;
    }
    state_->notifyRouteChangeSince(before, AudioRouteChangeReason::Unknown);
}

void AudioSession::setOutputPort(AudioOutputPort port) {
    std::string before;
    AudioRouteChangeReason reason = AudioRouteChangeReason::NewDeviceAvailable;
    {
        std::lock_guard lock(state_->mutex);
        if (port == state_->port) return;
        before = state_->route();
        // Going back to BuiltIn is reported as the old device leaving; any move to another port,
        // headset to headphones included, is reported as a new device.
        if (port == AudioOutputPort::BuiltIn) reason = AudioRouteChangeReason::OldDeviceUnavailable;
        state_->port = port;
        // A port change also clears the speaker override.
        state_->routeOverride = AudioRouteOverride::None;
    }
    state_->notifyRouteChangeSince(before, reason);
}

void AudioSession::setOutputVolume(float volume) {
    std::lock_guard lock(state_->mutex);
    state_->volume = volume;
}

void AudioSession::beginInterruption() {
    std::string before;
    {
        std::lock_guard lock(state_->mutex);
        // Interruptions before initialize() are ignored.
        if (!state_->initialized) return;
        before = state_->route();
        // The session ends inactive; the client has to call setActive(true) again.
        state_->active = false;
        state_->routeOverride = AudioRouteOverride::None;
    }
    // The interruption listener receives 1 on begin and 0 on end; its notice is posted before the
    // route notice.
    state_->notifyInterruption(1);
    state_->notifyRouteChangeSince(before, AudioRouteChangeReason::Unknown);
}

void AudioSession::endInterruption() {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->initialized) return;
    }
    // Ending an interruption does not make the session active again.
    state_->notifyInterruption(0);
}

void AudioSession::failNext(AudioSessionCall call, OSStatus status, int count) {
    std::lock_guard lock(state_->mutex);
    // Replaces any earlier entry for the same call, including its remaining count.
    state_->failures[call] = {count, status};
}

} // namespace plat
