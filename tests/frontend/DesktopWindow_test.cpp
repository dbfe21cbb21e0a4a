// The desktop front end in a real X window: the program under Xvfb (SDL's x11 driver),
// seen through screenshots of the X screen and driven by real mouse clicks (xdotool).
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

TEST(DesktopWindow, ShowsTheScreenAndFollowsTheMouseUnderXvfb) {
    if (std::getenv(kInsideVariable)) GTEST_SKIP() << "already inside the virtual display";
    if (!haveCommand("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string dir = testenv::makeScratchDir("xvfb");
    const std::string log = dir + "/inside.txt";
    const std::string command = "xvfb-run -a -s '-screen 0 1024x768x24' env SDL_VIDEODRIVER=x11 " +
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

    // A point of the demo screen on the X screen.
    int screenX(double x) const { return int(originX_ + fit_.x + x * fit_.scale); }
    int screenY(double y) const { return int(originY_ + fit_.y + y * fit_.scale); }

    plat::ImageRef shot() const {
        const std::string path = dir_ + "/shot.png";
        if (std::system(("import -window root '" + path + "' 2>/dev/null").c_str()) != 0) return nullptr;
        return plat::decodeImageFile(path);
    }

    ::testing::AssertionResult colourAt(const plat::Image& image, double x, double y,
                                        plat::Rgba colour) const {
        return programtest::colourAt(image, screenX(x), screenY(y), colour);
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

    void click(double x, double y) const {
        std::system(("xdotool mousemove --sync " + std::to_string(screenX(x)) + " " +
                     std::to_string(screenY(y)) + " click 1")
                        .c_str());
    }

  private:
    std::string dir_;
    frontend::ScreenFit fit_;
    double originX_ = 0, originY_ = 0;
};

// Pixels that differ clearly between two screenshots inside a rectangle of points.
int changedPixels(const XScreen& screen, const plat::Image& a, const plat::Image& b, plat::Rect area) {
    int changed = 0;
    for (int y = screen.screenY(area.minY()); y < screen.screenY(area.maxY()); ++y)
        for (int x = screen.screenX(area.minX()); x < screen.screenX(area.maxX()); ++x) {
            const plat::Rgba p = a.rgba(x, y), q = b.rgba(x, y);
            changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60;
        }
    return changed;
}

TEST(InsideXvfb, TheWindowShowsTheDemoScreenAndFollowsTheMouse) {
    if (!std::getenv(kInsideVariable)) GTEST_SKIP() << "runs inside DesktopWindow's virtual display";
    const std::string dir = testenv::makeScratchDir("window");
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    // Under AddressSanitizer the X11 stack leaks at exit (D-Bus from SDL_Init, the Mesa
    // driver from the first texture); the headless tests check this program's own memory.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    const pid_t program =
        spawn(programPath(), {"--verbose", "--documents", dir + "/Documents", "--until", "120"}, out, err);
    ASSERT_GT(program, 0);
    XScreen screen(dir);
    const bool found = screen.findWindow();
    if (!found) {
        kill(program, SIGTERM);
        FAIL() << "no window appeared: " << wait(program, out, err).err;
    }

    auto squareAt = [&](double x, double y) {
        return [&screen, x, y](const plat::Image& image) {
            return bool(screen.colourAt(image, x, y, kDemoSquare));
        };
    };
    const auto first = screen.waitFor(squareAt(70, 170));
    ASSERT_TRUE(first);
    EXPECT_TRUE(screen.colourAt(*first, 70, 170, kDemoSquare));
    EXPECT_TRUE(screen.colourAt(*first, 300, 460, kDemoBackground));
    EXPECT_TRUE(screen.colourAt(*first, 275, 195, kDemoYellow)) << "the yellow view inside the blue one";
    EXPECT_TRUE(screen.colourAt(*first, 275, 240, kDemoBackground)) << "the blue view clips the yellow one";
    EXPECT_TRUE(screen.colourAt(*first, 220, 140, {26, 89, 128, 255})) << "the half-transparent blue view";
    EXPECT_TRUE(screen.colourAt(*first, 50, 404, {0, 122, 255, 255})) << "the progress bar";

    // A click on the background sends the square there; a click on the button changes the label.
    screen.click(250, 440);
    const auto moved = screen.waitFor(squareAt(250, 440));
    ASSERT_TRUE(moved);
    EXPECT_TRUE(screen.colourAt(*moved, 250, 440, kDemoSquare));
    EXPECT_TRUE(screen.colourAt(*moved, 70, 170, kDemoBackground));

    const plat::Rect label(20, 40, 280, 30);
    screen.click(160, 322);
    const auto tapped = screen.waitFor(
        [&](const plat::Image& image) { return changedPixels(screen, image, *moved, label) > 50; });
    ASSERT_TRUE(tapped);
    EXPECT_GT(changedPixels(screen, *tapped, *moved, label), 50);

    kill(program, SIGTERM); // SDL turns it into a quit: the application terminates normally
    const Finished end = wait(program, out, err);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0) << end.err;
}

} // namespace
