#pragma once
// The whole application in the test process, as the headless front end runs it: the built
// bundle, a virtual main loop, the virtual sound device (a WAV file as microphone, a WAV
// file as speaker), the application delegate launched into a window. Tests play events
// into it at virtual times and read the screen's state and the speaker afterwards.
#include "animation/SoundAnimation.h"
#include "app/MumbletAppDelegate.h"
#include "audio/AQPlayer.h"
#include "audio/ConvertAudio/ConvertAudioUtils.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/backends/virtual/VirtualAudioBackend.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/net/reachability/NetworkReachability.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "recording/AnimRecording.h"
#include "tests/audio/fft/SpeechFixtures.h"
#include "tests/support/ProgramState.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowAlerts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace toytest {

using Samples = std::vector<int16_t>;
constexpr double kRate = 11025.0;
constexpr double kVirtualStart = 1000.0; // virtual time of the launch; no time stamp is 0 ("never")
constexpr int kSpeechThreshold = 500;

// The spoken phrases every test uses, made once per test program.
struct Phrases {
    std::string one; // 1 s of silence, the phrase, 4 s of silence
    std::string two; // the same, then the phrase again and 4 s of silence
};

inline const Phrases& phrases() {
    static const Phrases made = [] {
        const std::string dir = testenv::makeSharedScratchDir("phrases");
        Phrases p;
        p.one = speechfixtures::makeSpeech(dir, "one", "Hello there, how are you today", 1.0, 4.0);
        const std::string again =
            speechfixtures::makeSpeech(dir, "again", "Hello there, how are you today", 0.0, 4.0);
        p.two = dir + "/two.wav";
        speechfixtures::run("sox " + p.one + " " + again + " " + p.two);
        return p;
    }();
    return made;
}

inline std::string builtBundle() {
    return JIB_TEST_BUNDLE_DIR;
}

// Index of the first and one past the last sample louder than the threshold, from `from`.
struct Span {
    long first = -1;
    long end = -1;
    double seconds() const { return double(end - first) / kRate; }
};
inline Span loudSpan(const Samples& s, long from = 0, long to = -1) {
    Span span;
    if (to < 0 || to > long(s.size())) to = long(s.size());
    for (long i = std::max(0L, from); i < to; ++i)
        if (std::abs(int(s[size_t(i)])) > kSpeechThreshold) {
            if (span.first < 0) span.first = i;
            span.end = i + 1;
        }
    return span;
}

inline int peakOf(const Samples& s, long from = 0, long to = -1) {
    if (to < 0 || to > long(s.size())) to = long(s.size());
    int peak = 0;
    for (long i = std::max(0L, from); i < to; ++i)
        peak = std::max(peak, std::abs(int(s[size_t(i)])));
    return peak;
}

// The sounds of a recording: runs of loud samples separated by more than `gap` seconds.
inline std::vector<Span> soundsIn(const Samples& s, double gap = 0.5) {
    std::vector<Span> sounds;
    const long gapSamples = long(gap * kRate);
    for (long i = 0; i < long(s.size()); ++i) {
        if (std::abs(int(s[size_t(i)])) <= kSpeechThreshold) continue;
        if (sounds.empty() || i - sounds.back().end > gapSamples)
            sounds.push_back({i, i + 1});
        else
            sounds.back().end = i + 1;
    }
    return sounds;
}

class HeadlessToy {
  public:
    struct Options {
        std::string microphone = {}; // empty: no microphone plugged in
        bool loopback = false;
        double loopbackDelay = 0.1;
        bool tablet = false;
        // 0: the virtual clock. Otherwise the real clock, with the sound device on a thread
        // of its own at this many times real time.
        double realTimeSpeed = 0;
        std::string bundle = {}; // empty: the built bundle
        // The links and routes reachability reads (none: the machine's).
        std::shared_ptr<plat::ReachabilityBackend> network = {};
        // Whether an AAC encoder is found, which makes the take's export an MP4 file.
        bool aacEncoder = true;
        // Runs in the test's program state just before the launch (stored logins, defaults).
        std::function<void()> beforeLaunch = {};
    };

    explicit HeadlessToy(Options options)
        : state_({.start = kVirtualStart, .realTime = options.realTimeSpeed > 0}),
          dir_(testenv::makeScratchDir("toy")), loop_(plat::RunLoop::main()), start_(loop_.now()) {
        // Outside work (a video conversion on its thread) holds the clock until it is done,
        // however slow a sanitizer or a loaded machine makes it, so each run repeats itself.
        loop_.setExternalWorkPatience(120.0);
        plat::Device::setTablet(options.tablet);
        if (options.network) plat::installReachabilityBackend(options.network);
        ConvertAudioUtils::SetEncodersHidden(!options.aacEncoder);
        plat::Paths::setBundleDirectory(options.bundle.empty() ? builtBundle() : options.bundle);
        plat::VirtualAudioBackend::Config config;
        config.microphoneFile = options.microphone;
        config.inputAvailable = !options.microphone.empty();
        config.speakerFile = speakerFile();
        config.loopback = options.loopback;
        config.loopbackDelay = options.loopbackDelay;
        if (options.realTimeSpeed > 0) {
            config.clock = plat::VirtualAudioBackend::Clock::RealThread;
            config.speed = options.realTimeSpeed;
        }
        std::string error;
        if (plat::VirtualAudioBackend::create(config, sound_, error) != 0) ADD_FAILURE() << error;
        plat::installAudioBackend(sound_.get());
        for (const char* name : {kPlaybackQueueStartedNotification, kPlaybackQueueStoppedNotification})
            tokens_.push_back(plat::NotificationCenter::defaultCenter().addObserver(
                name, [this, started = std::string(name) ==
                                       kPlaybackQueueStartedNotification](const plat::Notification&) {
                    std::lock_guard lock(noticesMutex_);
                    (started ? outputStarts_ : outputStops_).push_back(now());
                }));
        if (options.beforeLaunch) options.beforeLaunch();
        app().setDelegate(delegate_.get());
        app().finishLaunching();
    }

    ~HeadlessToy() {
        app().terminate();
        app().reset();
        tokens_.clear();
        delegate_.reset(); // the screen and its audio go before the device and the session
        plat::installAudioBackend(nullptr);
    }

    static plat::Application& app() { return plat::Application::sharedApplication(); }
    MumbletViewController& screen() const { return *delegate_->viewController(); }
    plat::Window& window() const { return *delegate_->window(); }
    plat::VirtualAudioBackend& sound() const { return *sound_; }

    // Seconds since the launch.
    double now() const { return loop_.now() - start_; }
    // The clock's reading at the launch.
    double start() const { return start_; }
    void runUntil(double seconds) { loop_.runUntil(start_ + seconds); }
    // Runs `action` at `seconds` after the launch.
    void at(double seconds, std::function<void()> action) {
        loop_.scheduleAt(start_ + seconds, std::move(action));
    }
    // Calls `probe` every `interval` seconds from `from` to `to`.
    void every(double interval, double from, double to, std::function<void(double)> probe) {
        for (double t = from; t <= to + 1e-9; t += interval)
            at(t, [probe, t] { probe(t); });
    }

    // A tap on the centre of a character's body.
    void tap(const BacteriaAnimView& character) {
        const plat::Point centre = character.centerCoords(character.frame().origin);
        const plat::Point inWindow = character.superview()->convertPointTo(centre, nullptr);
        app().sendTouches({{7, plat::TouchPhase::Began, inWindow}});
        app().sendTouches({{7, plat::TouchPhase::Ended, inWindow}});
    }

    // A finger down and up on the middle of a control, as the window delivers it.
    static void press(const plat::View& control, uint64_t finger = 11) {
        const plat::Rect& f = control.frame();
        const plat::Point centre{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
        const plat::Point inWindow = control.superview()->convertPointTo(centre, nullptr);
        app().sendTouches({{finger, plat::TouchPhase::Began, inWindow}});
        app().sendTouches({{finger, plat::TouchPhase::Ended, inWindow}});
    }

    // The status text without its diagnostic numbers.
    std::string status() const {
        const std::string text = screen().lblStatus()->text();
        return text.substr(0, text.find(" ("));
    }

    // The speaker so far (the file is finished, so this is the last look).
    Samples speaker() {
        if (sound_->finishSpeaker() != 0) ADD_FAILURE() << "speaker file not written";
        return speechfixtures::readWav(speakerFile());
    }
    std::string speakerFile() const { return dir_ + "/speaker.wav"; }
    const std::string& dir() const { return dir_; }

    // Seconds since the launch at which the output queue reported running and stopped.
    std::vector<double> outputStarts() const {
        std::lock_guard lock(noticesMutex_);
        return outputStarts_;
    }
    std::vector<double> outputStops() const {
        std::lock_guard lock(noticesMutex_);
        return outputStops_;
    }

  private:
    testenv::ProgramState state_; // first made, last gone
    std::string dir_;
    plat::RunLoop& loop_;
    double start_;
    mutable std::mutex noticesMutex_; // the notices arrive on the output queue's thread
    std::vector<double> outputStarts_;
    std::vector<double> outputStops_;
    std::unique_ptr<plat::VirtualAudioBackend> sound_;
    std::vector<plat::NotificationCenter::Token> tokens_;
    std::unique_ptr<MumbletAppDelegate> delegate_ = std::make_unique<MumbletAppDelegate>();
};

using testenv::alertsIn;

// One second of silence: a microphone that hears nothing.
inline const std::string& silence() {
    static const std::string file = [] {
        const std::string path = testenv::makeSharedScratchDir("take-silence") + "/silence.wav";
        speechfixtures::run("sox -n -r 11025 -c 1 -b 16 " + path + " trim 0 1");
        return path;
    }();
    return file;
}

// The share sheet when it is on show.
inline std::shared_ptr<plat::ActionSheet> visibleSheet(const MumbletViewController& screen) {
    std::shared_ptr<plat::ActionSheet> sheet = screen.actionSheet();
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

// A press on the sheet's button of that title.
inline void pressTitle(const plat::ActionSheet& sheet, const std::string& title) {
    for (int i = 0; i < sheet.numberOfButtons(); ++i)
        if (sheet.buttonTitleAtIndex(i) == title) {
            ASSERT_NE(sheet.buttonAtIndex(i), nullptr);
            HeadlessToy::press(*sheet.buttonAtIndex(i));
            return;
        }
    ADD_FAILURE() << "no button " << title;
}

// A copy of the built bundle made of links, with some entries replaced or left out.
inline std::string bundleWith(const std::string& dir, const std::vector<std::string>& leaveOut) {
    const std::string copy = dir + "/bundle";
    speechfixtures::run("mkdir -p " + speechfixtures::quoted(copy) + " && cp -as " +
                        speechfixtures::quoted(builtBundle()) + "/. " + speechfixtures::quoted(copy));
    for (const std::string& name : leaveOut)
        speechfixtures::run("rm -f " + speechfixtures::quoted(copy + "/" + name));
    return copy;
}

} // namespace toytest
