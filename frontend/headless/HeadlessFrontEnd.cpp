#include "frontend/headless/HeadlessFrontEnd.h"

#include "frontend/FramePacing.h"
#include "frontend/Launch.h"
#include "frontend/QuotedText.h"
#include "frontend/TextMeasurer.h"
#include "frontend/WebPages.h"
#include "frontend/headless/EventScript.h"
#include "frontend/headless/FrameWriter.h"
#include "frontend/headless/ViewListing.h"
#include "platform/audio/backends/virtual/VirtualAudioBackend.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/reachability/backends/scripted/ScriptedReachability.h"
#include "platform/services/BackgroundWork.h"
#include "platform/services/backends/recording/RecordingURLOpener.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "platform/ui/render/SoftwareRenderer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string_view>

namespace frontend {

namespace {

constexpr double kFrameInterval = 0.1;
constexpr double kRunAfterScript = 1.0;

// The virtual loop is the program's main loop (and clock) while the run lasts.
class InstalledMainLoop {
  public:
    explicit InstalledMainLoop(plat::RunLoop& loop) { plat::RunLoop::installMain(&loop); }
    ~InstalledMainLoop() { plat::RunLoop::installMain(nullptr); }
    InstalledMainLoop(const InstalledMainLoop&) = delete;
    InstalledMainLoop& operator=(const InstalledMainLoop&) = delete;
};

// The sound device of the run, installed for as long as the application lives.
class InstalledSound {
  public:
    InstalledSound(const std::string& micFile, const std::string& speakerFile) {
        plat::VirtualAudioBackend::Config config;
        config.microphoneFile = micFile;
        config.inputAvailable = !micFile.empty();
        config.speakerFile = speakerFile;
        std::string error;
        if (plat::VirtualAudioBackend::create(config, backend_, error) != 0) throw std::runtime_error(error);
        plat::installAudioBackend(backend_.get());
    }
    ~InstalledSound() { plat::installAudioBackend(nullptr); }
    InstalledSound(const InstalledSound&) = delete;
    InstalledSound& operator=(const InstalledSound&) = delete;

    // The loudspeaker's next start begins `seconds` late.
    void delayNextOutputStart(double seconds) {
        backend_->delayNextStarts(plat::AudioDirection::Output, 1, seconds);
    }

    // Closes the speaker file; throws when it could not be written.
    void finish(const std::string& speakerFile) {
        if (backend_->finishSpeaker() != 0)
            throw std::runtime_error("cannot write the speaker file " + quotedText(speakerFile));
    }

  private:
    std::unique_ptr<plat::VirtualAudioBackend> backend_;
};

// Nothing leaves a headless run: URLs it would open are recorded, with frames in the
// frames folder's "opened-urls.txt", one a line.
class RecordedURLOpener {
  public:
    explicit RecordedURLOpener(const std::string& framesDir)
        : opener_(framesDir.empty() ? "" : framesDir + "/opened-urls.txt") {
        plat::installURLOpenerBackend(&opener_);
    }
    ~RecordedURLOpener() { plat::installURLOpenerBackend(nullptr); }
    RecordedURLOpener(const RecordedURLOpener&) = delete;
    RecordedURLOpener& operator=(const RecordedURLOpener&) = delete;

  private:
    plat::url_opener_backends::RecordingURLOpener opener_;
};

// A headless run is online whatever the machine's routes are: one link up with a default
// route. Its peers are the servers its settings name, so the run behaves the same on a
// machine without a network route as on one with it.
class InstalledNetwork {
  public:
    InstalledNetwork() {
        auto network = std::make_shared<plat::reachability_backends::ScriptedReachabilityBackend>();
        network->setState(plat::reachability_backends::ScriptedReachabilityBackend::oneLink(true, true));
        plat::installReachabilityBackend(std::move(network));
    }
    ~InstalledNetwork() { plat::installReachabilityBackend(nullptr); }
    InstalledNetwork(const InstalledNetwork&) = delete;
    InstalledNetwork& operator=(const InstalledNetwork&) = delete;
};

std::string frameName(long index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06ld.png", index);
    return name;
}

// Whether `name` is one that frameName gives.
bool isFrameName(std::string_view name) {
    static const std::regex kFrame(R"(frame-\d{6,}\.png)");
    return std::regex_match(name.begin(), name.end(), kFrame);
}

} // namespace

void runHeadless(const HeadlessRun& run) {
    const EventScript script = run.scriptFile.empty() ? EventScript{} : loadEventScript(run.scriptFile);
    if (!run.framesDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(run.framesDir, error);
        if (error)
            throw std::runtime_error("cannot create the frames folder " + quotedText(run.framesDir) + ": " +
                                     error.message());
        // What a run killed while it wrote a frame left there.
        plat::removeLeftoverTemporaries(run.framesDir, isFrameName);
    }
    const auto text = plat::sdl_ttf::makeTextRasterizer();
    plat::SoftwareRenderer renderer(text);
    frontend::InstalledWebPages pages(text);
    frontend::InstalledTextMeasurer measurer(text);

    plat::RunLoop loop(plat::RunLoop::Mode::Virtual, plat::SystemClock().now());
    InstalledMainLoop installed(loop);
    InstalledSound sound(run.micFile, run.speakerFile);
    RecordedURLOpener opener(run.framesDir);
    InstalledNetwork network;
    LaunchedApplication launched;
    const double start = loop.now();
    const double length = run.until.value_or(script.duration() + kRunAfterScript);

    bool terminated = false;
    for (const ScriptStep& step : script.steps) {
        if (step.time > length) break;
        loop.scheduleAt(start + step.time, [&] {
            if (terminated) return;
            if (step.kind == ScriptStep::Kind::SpeakerLate) {
                sound.delayNextOutputStart(step.lateBy);
                return;
            }
            if (playStep(step, launched.application())) return;
            terminated = true;
            loop.stop();
        });
    }

    std::ofstream views;
    std::string shownViews;
    if (!run.viewsFile.empty()) {
        views.open(run.viewsFile, std::ios::binary | std::ios::trunc);
        if (!views) throw std::runtime_error("cannot write the views file " + quotedText(run.viewsFile));
    }

    const long lastFrame = long(std::floor(length / kFrameInterval + 1e-9));
    // A frame that is not due (see FramePacing) is the last one again: copied, not drawn and
    // encoded. Frames are drawn here, in step with the clock, and encoded on worker threads.
    FramePacing pacing;
    std::optional<FrameWriter> frames;
    if (!run.framesDir.empty()) frames.emplace();
    std::function<void(long)> writeFrame = [&](long index) {
        launched.application().layoutIfNeeded();
        if (frames) {
            std::string path = run.framesDir + "/" + frameName(index);
            // The network activity spinner comes and goes without a model change.
            const plat::Window* key = launched.application().keyWindow();
            const bool spinner = key && plat::SoftwareRenderer::showsNetworkActivity(*key);
            if (!pacing.due(loop.now(), plat::View::modelRevision(), spinner)) {
                frames->repeat(std::move(path));
            } else {
                const plat::Size size = launched.window().frame().size;
                plat::Image frame(int(std::lround(size.width)), int(std::lround(size.height)));
                const plat::RenderResult drawn = renderer.render(launched.window(), frame, 1.0, loop.now());
                pacing.drawn(plat::View::modelRevision(), spinner, drawn.animating, drawn.nextChangeOnItsOwn);
                frames->write(std::move(frame), std::move(path));
            }
        }
        if (views.is_open()) {
            std::string listing = listVisibleViews(launched.window(), loop.now());
            if (index == 0 || listing != shownViews) {
                views << "frame " << index << "\n" << listing;
                shownViews = std::move(listing);
            }
        }
        if (index < lastFrame)
            loop.scheduleAt(start + double(index + 1) * kFrameInterval,
                            [&, index] { writeFrame(index + 1); });
    };
    if (frames || views.is_open()) loop.scheduleAt(start, [&] { writeFrame(0); });

    loop.runUntil(start + length);
    if (frames) frames->finish();
    if (views.is_open()) {
        views.close();
        if (!views) throw std::runtime_error("cannot write the views file " + quotedText(run.viewsFile));
    }
    launched.terminate();
    sound.finish(run.speakerFile);
    // Work still under way (a video conversion, a news check) finds the loop closed and
    // ends before the loop and the application go.
    loop.close();
    plat::waitForBackgroundWork();
}

} // namespace frontend
