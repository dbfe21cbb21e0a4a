#pragma once
// The audio session: how the application shares the sound hardware, and what it hears of
// changes to it.
//
// Gives: initialisation with an interruption listener, activation, the category
// (playback only, or play and record), the microphone's availability (the installed
// device backend's, followed as it comes and goes), the audio route as a text that
// depends on the category, the microphone, the output port and the loudspeaker override,
// that override, the hardware output volume, and listeners for route changes and for the
// microphone's availability. Every call returns a status. Listeners are called on the
// main thread, from posts to the main run loop, never from inside the call that caused
// them.
//
// The hardware and the system are scripted through the second half of the interface:
// the front end and the tests choose the output port (built-in, headphones, a headset
// with its microphone), whether the device has an earpiece receiver (phones do; a
// desktop computer does not, so its play-and-record route is the loudspeaker), begin and
// end interruptions, make the next calls of a kind fail, and say what the user can do
// without a microphone.
//
// Leaves out: pausing the audio queues during an interruption (here nothing else
// competes for the sound device, so an interruption is only the notices), categories
// other than those below, mixing with other applications, the preferred buffer duration
// and sample rate, and the hardware's input and output latencies.
#include "platform/audio/AudioStatus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace plat {

// The session was not initialised.
inline constexpr OSStatus kAudioSessionNotInitializedError = fourCharCode("!ini");
// initialize() was called before.
inline constexpr OSStatus kAudioSessionAlreadyInitializedError = fourCharCode("init");
// The call does not fit the current category (the loudspeaker override outside play and record).
inline constexpr OSStatus kAudioSessionIncompatibleCategoryError = fourCharCode("!cat");

enum class AudioSessionCategory : uint32_t {
    SoloAmbientSound = static_cast<uint32_t>(fourCharCode("solo")), // until one is set
    MediaPlayback = static_cast<uint32_t>(fourCharCode("medi")),
    PlayAndRecord = static_cast<uint32_t>(fourCharCode("plar")),
};

enum class AudioSessionProperty : uint32_t {
    AudioRouteChange = static_cast<uint32_t>(fourCharCode("roch")),
    AudioInputAvailable = static_cast<uint32_t>(fourCharCode("aiav")),
};

enum class AudioRouteOverride { None, Speaker };

enum class AudioRouteChangeReason {
    Unknown,
    NewDeviceAvailable,
    OldDeviceUnavailable,
    CategoryChange,
    Override
};

// Where the sound goes when nothing is overridden.
enum class AudioOutputPort { BuiltIn, Headphones, Headset };

// What a route-change listener is told.
struct AudioRouteChange {
    AudioRouteChangeReason reason = AudioRouteChangeReason::Unknown;
    std::string previousRoute;
};

// The value handed to a property listener: the availability as 0 or 1 for
// AudioInputAvailable, an AudioRouteChange for AudioRouteChange.
using AudioSessionPropertyValue = std::variant<uint32_t, AudioRouteChange>;

// The calls a test can make fail.
enum class AudioSessionCall {
    Initialize,
    SetActive,
    SetCategory,
    GetInputAvailable,
    GetAudioRoute,
    SetOverrideAudioRoute,
    AddPropertyListener
};

class AudioSession {
  public:
    // 1 when an interruption begins, 0 when it ends.
    using InterruptionListener = std::function<void(uint32_t state)>;
    using PropertyListener =
        std::function<void(AudioSessionProperty property, const AudioSessionPropertyValue&)>;
    using ListenerId = uint64_t;

    AudioSession();
    ~AudioSession();
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    // The program's session: the installed one, else one made on first use.
    static AudioSession& shared();
    // Installs `session` (not owned) as the shared one; nullptr goes back to the default.
    static void installShared(AudioSession* session);

    // Once per session. Follows the microphone of the backend installed at this moment.
    OSStatus initialize(InterruptionListener listener);
    OSStatus setActive(bool active);
    bool isActive() const;
    OSStatus setCategory(AudioSessionCategory category);
    OSStatus getCategory(AudioSessionCategory& category) const;
    OSStatus getInputAvailable(bool& available) const;
    // "SpeakerAndMicrophone", "ReceiverAndMicrophone", "HeadsetInOut", "Speaker", ...
    OSStatus getAudioRoute(std::string& route) const;
    // Speaker: play through the loudspeaker whatever the port (play and record only).
    // Cleared by a change of port or category and by an interruption.
    OSStatus setOverrideAudioRoute(AudioRouteOverride routeOverride);
    OSStatus getOutputVolume(float& volume) const;
    OSStatus addPropertyListener(AudioSessionProperty property, PropertyListener listener,
                                 ListenerId* id = nullptr);
    // Also drops its notices still on their way.
    OSStatus removePropertyListener(ListenerId id);

    // The hardware and the system (main thread).
    void setHasReceiver(bool hasReceiver);
    void setOutputPort(AudioOutputPort port);
    void setOutputVolume(float volume);
    void beginInterruption();
    void endInterruption();
    // The next `count` calls of that kind fail with `status` and change nothing.
    void failNext(AudioSessionCall call, OSStatus status, int count = 1);
    // What the user can do while no microphone is present, in the front end's words ("" when
    // it has nothing to offer: the default): the window, for one, can hear a sound file
    // instead.
    void setMicrophoneAdvice(std::string advice);
    std::string microphoneAdvice() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

} // namespace plat
