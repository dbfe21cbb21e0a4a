// The desktop front end in a real X window: the program under Xvfb (SDL's x11 driver) with
// SDL's disk audio driver as its sound card, seen through screenshots of the X screen.
//
// DesktopWindow starts a virtual display with xvfb-run and runs this test program again
// inside it, where InsideXvfb does the work; run on its own, InsideXvfb skips.
#include "frontend/desktop/ScreenFit.h"
#include "tests/frontend/ProgramRun.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

using namespace programtest;

namespace {

constexpr const char* kInsideVariable = "JIBBERLOO_TEST_INSIDE_XVFB";

bool haveCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string thisProgram() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

TEST(DesktopWindow, ShowsTheToyAndRepeatsAPhraseUnderXvfb) {
    if (std::getenv(kInsideVariable)) GTEST_SKIP() << "already inside the virtual display";
    if (!haveCommand("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string dir = testenv::makeScratchDir("xvfb");
    const std::string log = dir + "/inside.txt";
    // Under AddressSanitizer the window's one-time allocations in the X and D-Bus client
    // libraries read as leaks at exit; they are not ours, so leak checking is off in there.
    const std::string command = "xvfb-run -a -s '-screen 0 1024x768x24' env SDL_VIDEODRIVER=x11 "
                                "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 " +
                                std::string(kInsideVariable) + "=1 '" + thisProgram() +
                                "' --gtest_filter='InsideXvfb.*' > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = readText(log);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[       OK ] InsideXvfb."), std::string::npos) << output;
}

// The X screen, the program's window on it and the demo screen's points.
class XScreen {
  public:
    explicit XScreen(std::string dir) : dir_(std::move(dir)) {}

    // Waits for the window to show; false when it never does.
    bool findWindow() {
        const std::string ids = dir_ + "/window.txt";
        if (std::system(
                ("timeout 20 xdotool search --sync --onlyvisible --name '^Jibberloo$' > '" + ids + "'")
                    .c_str()) != 0)
            return false;
        const std::string id = readText(ids).substr(0, readText(ids).find('\n'));
        const std::string geometry = dir_ + "/geometry.txt";
        if (std::system(("xdotool getwindowgeometry --shell " + id + " > '" + geometry + "'").c_str()) != 0)
            return false;
        std::istringstream lines(readText(geometry));
        std::string line;
        double x = 0, y = 0, width = 0, height = 0;
        while (std::getline(lines, line)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const double value = std::atof(line.c_str() + eq + 1);
            if (key == "X") x = value;
            if (key == "Y") y = value;
            if (key == "WIDTH") width = value;
            if (key == "HEIGHT") height = value;
        }
        fit_ = frontend::fitScreen({320, 480}, width, height);
        originX_ = x;
        originY_ = y;
        return width > 0 && height > 0;
    }

    // A point of the main screen on the X screen.
    int screenX(double x) const { return int(originX_ + fit_.x + x * fit_.scale); }
    int screenY(double y) const { return int(originY_ + fit_.y + y * fit_.scale); }

    plat::ImageRef shot() const {
        const std::string path = dir_ + "/shot.png";
        if (std::system(("import -window root '" + path + "' 2>/dev/null").c_str()) != 0) return nullptr;
        return plat::decodeImageFile(path);
    }

    // The first screenshot in which `ready` holds, within 15 seconds.
    plat::ImageRef waitFor(const std::function<bool(const plat::Image&)>& ready) const {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        plat::ImageRef image;
        while (std::chrono::steady_clock::now() < give_up) {
            image = shot();
            if (image && ready(*image)) return image;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return image;
    }

  private:
    std::string dir_;
    frontend::ScreenFit fit_;
    double originX_ = 0, originY_ = 0;
};

TEST(InsideXvfb, TheWindowShowsTheToyAndItRepeatsAPhrase) {
    if (!std::getenv(kInsideVariable)) GTEST_SKIP() << "runs inside DesktopWindow's virtual display";
    const std::string dir = testenv::makeScratchDir("window");
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt", speaker = dir + "/speaker.raw";
    // SDL's disk driver is the sound card: the phrase as the microphone, a file as the speaker.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", makePhrase(dir, 1.0, 3.0, true).c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", speaker.c_str(), 1);
    const pid_t program =
        spawn(programPath(), {"--verbose", "--documents", dir + "/Documents", "--seed", "2", "--until", "60"},
              out, err);
    ASSERT_GT(program, 0);
    XScreen screen(dir);
    const bool found = screen.findWindow();
    if (!found) {
        kill(program, SIGTERM);
        FAIL() << "no window appeared: " << wait(program, out, err).err;
    }

    // The scene: the blood background with two characters on it (seed 2 places them apart).
    const int left = screen.screenX(0), top = screen.screenY(0);
    const int width = screen.screenX(320) - left, height = screen.screenY(480) - top;
    const auto shown = screen.waitFor(
        [&](const plat::Image& image) { return greenBlobs(image, left, top, width, height) == 2; });
    ASSERT_TRUE(shown);
    EXPECT_EQ(greenBlobs(*shown, left, top, width, height), 2) << "two characters";
    EXPECT_GT(redShare(*shown, left, top, width, height), 0.5) << "mostly the red background";

    // The chorus reaches the speaker once the phrase has been said.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Loud heard;
    while (std::chrono::steady_clock::now() < give_up) {
        heard = loudness(readSamples(speaker));
        if (heard.first >= 0 && heard.last - heard.first > long(1.5 * 11025)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_GT(heard.last - heard.first, long(1.5 * 11025))
        << "a chorus as long as the phrase, a little faster";
    EXPECT_GE(heard.peak, 20000);
    EXPECT_LE(heard.peak, 25000);

    kill(program, SIGTERM); // SDL turns it into a quit: the application terminates normally
    const Finished end = wait(program, out, err);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0) << end.err;
}

} // namespace
