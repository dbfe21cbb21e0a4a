#include "frontend/desktop/DesktopFrontEnd.h"

#include "frontend/TextMeasurer.h"
#include "frontend/WebPages.h"

#include "frontend/FramePacing.h"
#include "frontend/Launch.h"
#include "frontend/desktop/DesktopKeys.h"
#include "frontend/desktop/SdlScreen.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/CombinedAudioBackend.h"
#include "platform/audio/backends/sdl/SdlAudioBackend.h"
#include "platform/audio/backends/virtual/VirtualAudioBackend.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/BackgroundWork.h"
#include "platform/services/backends/xdgopen/XdgOpen.h"
#include "platform/ui/backends/sdl_screensaver/SdlScreenSaver.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace frontend {

namespace {

// The mouse's finger; touch-screen fingers get numbers of their own above it.
constexpr uint64_t kMouseFinger = 0;

class SdlVideo {
  public:
    SdlVideo() {
        // Touch screens and the mouse each speak for themselves.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            throw std::runtime_error(std::string("cannot open a window (") + SDL_GetError() +
                                     "); without a display, try --headless");
        // SDL falls back to drivers that show nothing; a window nobody sees is no window,
        // unless those were asked for by name.
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
            SDL_Quit();
            throw std::runtime_error("cannot open a window: no display found; try --headless");
        }
    }
    ~SdlVideo() { SDL_Quit(); }
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
};

// What the "no microphone" alert adds in the window when it listens to the real one. Its
// lines are short enough that the window's text, at whatever scale, breaks them nowhere
// else: the alert is sized for its lines as measured at one pixel a point.
constexpr const char* kMicrophoneAdvice = "Or run jibberloo --mic FILE\nto let it hear a sound file.";

// The real speakers and the real microphone, or a sound file played as the microphone in
// real time; installed for as long as the application lives.
class SdlSound {
  public:
    explicit SdlSound(const std::string& micFile) {
        std::string error;
        if (plat::SdlAudioBackend::create(backend_, error) != 0)
            throw std::runtime_error("cannot open the sound system (" + error +
                                     "); without one, try --headless");
        plat::AudioBackend* installed = backend_.get();
        if (!micFile.empty()) {
            plat::VirtualAudioBackend::Config config;
            config.microphoneFile = micFile;
            config.clock = plat::VirtualAudioBackend::Clock::RealThread;
            if (plat::VirtualAudioBackend::create(config, fileMicrophone_, error) != 0 ||
                plat::CombinedAudioBackend::create(*backend_, *fileMicrophone_, combined_, error) != 0)
                throw std::runtime_error(error);
            installed = combined_.get();
        }
        plat::installAudioBackend(installed);
        if (micFile.empty()) plat::AudioSession::shared().setMicrophoneAdvice(kMicrophoneAdvice);
    }
    ~SdlSound() {
        plat::AudioSession::shared().setMicrophoneAdvice("");
        plat::installAudioBackend(nullptr);
    }
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    plat::SdlAudioBackend& backend() { return *backend_; }

  private:
    std::unique_ptr<plat::SdlAudioBackend> backend_;
    std::unique_ptr<plat::VirtualAudioBackend> fileMicrophone_;
    std::unique_ptr<plat::CombinedAudioBackend> combined_; // goes first: it uses the other two
};

// Links leave for the desktop's browser and mail program while the application lives.
class DesktopURLOpener {
  public:
    DesktopURLOpener() { plat::installURLOpenerBackend(&opener_); }
    ~DesktopURLOpener() { plat::installURLOpenerBackend(nullptr); }
    DesktopURLOpener(const DesktopURLOpener&) = delete;
    DesktopURLOpener& operator=(const DesktopURLOpener&) = delete;

  private:
    plat::url_opener_backends::XdgOpen opener_;
};

// Posts to the main run loop from other threads wake the SDL event wait.
class WakeOnPost {
  public:
    explicit WakeOnPost(plat::RunLoop& loop) : loop_(loop), type_(SDL_RegisterEvents(1)) {
        if (type_ == uint32_t(-1)) throw std::runtime_error("cannot register an SDL event");
        loop_.setWakeHandler([type = type_] {
            SDL_Event event{};
            event.type = type;
            SDL_PushEvent(&event);
        });
    }
    ~WakeOnPost() { loop_.setWakeHandler(nullptr); }
    WakeOnPost(const WakeOnPost&) = delete;
    WakeOnPost& operator=(const WakeOnPost&) = delete;

  private:
    plat::RunLoop& loop_;
    uint32_t type_;
};

class DesktopSession {
  public:
    DesktopSession(LaunchedApplication& launched, SdlScreen& screen, plat::SdlAudioBackend& sound,
                   double countFrom)
        : launched_(launched), screen_(screen), sound_(sound),
          countFrom_(std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(countFrom))) {}

    bool running() const { return running_; }
    void stop() { running_ = false; }

    void handle(const SDL_Event& event) {
        plat::Application& app = launched_.application();
        switch (event.type) {
        case SDL_QUIT:
            running_ = false;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                pacing_.contentLost();
            // The window in the background is the phone put aside: the application is
            // inactive until it comes back.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) app.resignActive();
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) app.becomeActive();
            break;
        case SDL_AUDIODEVICEADDED:
        case SDL_AUDIODEVICEREMOVED:
            sound_.handleEvent(event);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            mouseDown_ = event.type == SDL_MOUSEBUTTONDOWN;
            app.sendTouches({{kMouseFinger, mouseDown_ ? plat::TouchPhase::Began : plat::TouchPhase::Ended,
                              screen_.windowToPoints(event.button.x, event.button.y)}});
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
            app.sendTouches({{kMouseFinger, plat::TouchPhase::Moved,
                              screen_.windowToPoints(event.motion.x, event.motion.y)}});
            break;
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
            // SDL counts a turn away from the user as positive: that scrolls towards the top.
            const double away = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.preciseY
                                                                                : event.wheel.preciseY;
            app.sendWheel(screen_.windowToPoints(event.wheel.mouseX, event.wheel.mouseY), -away);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const plat::TouchPhase phase = event.type == SDL_FINGERDOWN ? plat::TouchPhase::Began
                                           : event.type == SDL_FINGERUP ? plat::TouchPhase::Ended
                                                                        : plat::TouchPhase::Moved;
            app.sendTouches({{fingerOf(event.tfinger), phase,
                              screen_.fractionToPoints(event.tfinger.x, event.tfinger.y)}});
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key(event.key, event.type == SDL_KEYDOWN);
            break;
        case SDL_TEXTINPUT:
            app.insertText(event.text.text);
            break;
        default:
            break;
        }
    }

    // Draws when the frame is due (see FramePacing).
    void drawIfNeeded(double now) {
        // The network activity spinner comes and goes without a model change.
        const bool spinner = plat::SoftwareRenderer::showsNetworkActivity(launched_.window());
        if (!pacing_.due(now, plat::View::modelRevision(), spinner)) return;
        launched_.application().layoutIfNeeded();
        const SdlScreen::Drawn drawn = screen_.draw(launched_.window(), now, pacing_.mustShow());
        if (std::chrono::steady_clock::now() >= countFrom_) {
            ++report_.framesDrawn;
            if (drawn.presented) ++report_.framesPresented;
        }
        pacing_.drawn(plat::View::modelRevision(), spinner, drawn.render.animating,
                      drawn.render.nextChangeOnItsOwn);
    }

    // Milliseconds to sleep at `now` before the next frame or the run loop's `nextTimer`;
    // -1: until an event.
    int waitMilliseconds(double now, std::optional<double> nextTimer) const {
        return pacing_.waitMilliseconds(now, nextTimer);
    }

    const DesktopRunReport& report() const { return report_; }

  private:
    static uint64_t fingerOf(const SDL_TouchFingerEvent& finger) {
        // Unique per touch device and finger, and never the mouse's number.
        return ((uint64_t(finger.touchId) << 32) ^ uint64_t(finger.fingerId)) | (uint64_t(1) << 63);
    }

    void key(const SDL_KeyboardEvent& key, bool down) {
        plat::Application& app = launched_.application();
        const SDL_Keycode code = key.keysym.sym;
        bool* arrow = code == SDLK_LEFT    ? &arrows_.left
                      : code == SDLK_RIGHT ? &arrows_.right
                      : code == SDLK_UP    ? &arrows_.up
                      : code == SDLK_DOWN  ? &arrows_.down
                                           : nullptr;
        if (arrow) {
            if (*arrow == down) return; // key repeat
            *arrow = down;
            const Tilt tilt = tiltFor(arrows_);
            app.sendAcceleration(tilt.x, tilt.y, tilt.z);
            return;
        }
        if (!down) return;
        if (code == SDLK_BACKSPACE) app.deleteBackward();
        if (key.repeat) return; // a held Return would answer the next alert too
        if (code == SDLK_RETURN || code == SDLK_KP_ENTER) app.pressKey(plat::Key::Return);
        if (code == SDLK_ESCAPE) app.pressKey(plat::Key::Escape);
        const int function = code >= SDLK_F1 && code <= SDLK_F12 ? int(code - SDLK_F1) + 1 : 0;
        switch (commandForFunctionKey(function)) {
        case KeyCommand::ResignActive:
            app.resignActive();
            break;
        case KeyCommand::BecomeActive:
            app.becomeActive();
            break;
        case KeyCommand::MemoryWarning:
            app.receiveMemoryWarning();
            break;
        case KeyCommand::None:
            break;
        }
    }

    LaunchedApplication& launched_;
    SdlScreen& screen_;
    plat::SdlAudioBackend& sound_;
    bool running_ = true;
    FramePacing pacing_;
    bool mouseDown_ = false;
    ArrowKeys arrows_;
    DesktopRunReport report_;
    std::chrono::steady_clock::time_point countFrom_;
};

} // namespace

DesktopRunReport runDesktop(const DesktopRun& run) {
    SdlVideo video;
    auto text = plat::sdl_ttf::makeTextRasterizer();
    frontend::InstalledWebPages pages(text);
    frontend::InstalledTextMeasurer measurer(text);
    plat::RunLoop& loop = plat::RunLoop::main();
    WakeOnPost wake(loop);
    SdlSound sound(run.micFile);
    DesktopURLOpener opener;
    plat::sdl_screensaver::SdlScreenSaver screenSaver; // outlives the application's use of it
    LaunchedApplication launched;
    launched.application().setIdleTimerBackend(&screenSaver);
    // Typing comes from the desktop's keyboard, beside the screen: nothing moves out of its way.
    launched.application().setOnScreenKeyboard(false);
    SdlScreen screen(launched.window().frame().size, text);
    DesktopSession session(launched, screen, sound.backend(), run.countFrom);
    SDL_StartTextInput();

    std::shared_ptr<plat::Timer> ending;
    if (run.until) ending = loop.scheduleTimer(*run.until, false, [&](plat::Timer&) { session.stop(); });

    while (session.running()) {
        const std::optional<double> next = loop.runDueEvents();
        if (!session.running()) break;
        session.drawIfNeeded(plat::now());
        const int wait = session.waitMilliseconds(plat::now(), next);
        SDL_Event event;
        const bool arrived = wait < 0 ? SDL_WaitEvent(&event) == 1 : SDL_WaitEventTimeout(&event, wait) == 1;
        if (!arrived) continue;
        session.handle(event);
        while (SDL_PollEvent(&event))
            session.handle(event);
    }
    if (ending) ending->invalidate();
    SDL_StopTextInput();
    launched.terminate();
    // Work still under way finds the loop closed and ends before the application goes.
    loop.close();
    plat::waitForBackgroundWork();
    return session.report();
}

} // namespace frontend
