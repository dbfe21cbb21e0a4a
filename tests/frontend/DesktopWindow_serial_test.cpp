// The desktop front end in a real X window: the program on a virtual display of its own
// (Xvfb, SDL's x11 driver) with SDL's disk audio driver as its sound card, driven by
// xdotool's mouse and keys and seen through screenshots of its window. The program runs
// in real time, so every check waits for what the window shows; the exact timing of each
// toy is checked on virtual time by the headless tests (tests/app/Toys_test.cpp).
#include "frontend/desktop/ScreenFit.h"
#include "platform/graphics/ImageDrawing.h"
#include "tests/frontend/ProgramRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/litehtml/RealPages.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace programtest;

namespace {

// What the program says when the display turns it away.
constexpr const char* kNoDisplay = "cannot open a window";

bool haveCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// An X server of its own for the test: Xvfb picks a free display number and writes it to
// a pipe once it accepts clients. Commands run by the test (xdotool, import) and the
// program find it through DISPLAY.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const std::string& dir) : log_(dir + "/xvfb.txt") {
        int ready[2];
        if (pipe(ready) != 0) return;
        testenv::ChildOptions options;
        options.err = log_;
        options.closeInChild = {ready[0]};
        pid_ = testenv::spawnChild({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                    "1024x768x24", "-nolisten", "tcp"},
                                   options);
        close(ready[1]);
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&wait, 1, 30000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (!number.empty()) {
            name_ = ":" + number;
            setenv("DISPLAY", name_.c_str(), 1);
        }
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return !name_.empty(); }
    std::string log() const { return readText(log_); }

  private:
    std::string log_;
    pid_t pid_ = -1;
    std::string name_;
};

// True once the process has ended (it stays a zombie until waited for).
bool ended(pid_t pid) {
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

// The X screen, the program's window on it and the main screen's points.
class XScreen {
  public:
    explicit XScreen(std::string dir) : dir_(std::move(dir)) {}

    // Waits up to 20 s for `program`'s window to show; false when it never does or the
    // program ends first. (The first window can go again at once, when the renderer makes
    // its own.)
    bool findWindow(pid_t program) {
        const std::string ids = dir_ + "/window.txt", geometry = dir_ + "/geometry.txt";
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool found = false;
        while (!found && std::chrono::steady_clock::now() < give_up && !ended(program)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (std::system(("xdotool search --onlyvisible --name '^Jibberloo$' > '" + ids + "' 2>/dev/null")
                                .c_str()) != 0)
                continue;
            const std::string text = readText(ids);
            id_ = text.substr(0, text.find('\n'));
            const std::string ask =
                "xdotool getwindowgeometry --shell " + id_ + " > '" + geometry + "' 2>/dev/null";
            if (std::system(ask.c_str()) != 0) continue;
            // Still there a moment later: the window that stays.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            found = std::system(ask.c_str()) == 0;
        }
        if (!found) return false;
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

    // A point of the main screen on the X screen, in a screenshot of the window, and back.
    int screenX(double x) const { return int(originX_ + imageX(x)); }
    int screenY(double y) const { return int(originY_ + imageY(y)); }
    int imageX(double x) const { return int(fit_.x + x * fit_.scale); }
    int imageY(double y) const { return int(fit_.y + y * fit_.scale); }
    double pointX(double imageX) const { return (imageX - fit_.x) / fit_.scale; }
    double pointY(double imageY) const { return (imageY - fit_.y) / fit_.scale; }
    double scale() const { return fit_.scale; }

    // xdotool's mouse and key commands, with the main screen's points as "@x,y" words:
    // input({"@10,20", "click 1"}) moves the mouse to the point and clicks.
    bool input(const std::vector<std::string>& words) const {
        std::string command = "xdotool";
        for (const std::string& word : words) {
            if (word.rfind('@', 0) == 0) {
                const double x = std::atof(word.c_str() + 1),
                             y = std::atof(word.c_str() + word.find(',') + 1);
                command += " mousemove " + std::to_string(screenX(x)) + " " + std::to_string(screenY(y));
            } else {
                command += " " + word;
            }
        }
        return std::system(command.c_str()) == 0;
    }

    // The window as it shows now. (An unfiltered, uncompressed PNG: taken often, it has to be quick.)
    plat::ImageRef shot() const {
        const std::string path = dir_ + "/shot.png";
        if (std::system(("import -window " + id_ + " -quality 0 '" + path + "' 2>/dev/null").c_str()) != 0)
            return nullptr;
        try {
            return plat::decodeImageFile(path);
        } catch (const std::exception&) {
            return nullptr; // the window went while the picture was taken
        }
    }

    // The first screenshot in which `ready` holds, within `seconds`.
    plat::ImageRef waitFor(const std::function<bool(const plat::Image&)>& ready, int seconds = 15) const {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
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
    std::string id_;
    frontend::ScreenFit fit_;
    double originX_ = 0, originY_ = 0;
};

// The scene as the window shows it, the toy buttons left out (see paintedOver), in the main
// screen's points.
class SceneView {
  public:
    explicit SceneView(const XScreen& screen) : screen_(screen) {}

    // The characters, middles in points.
    std::vector<Blob> characters(const plat::Image& image) const {
        std::vector<Blob> blobs =
            characterBlobs(bare(image), screen_.imageX(0), screen_.imageY(0), width(), height());
        for (Blob& b : blobs)
            b.x = screen_.pointX(b.x), b.y = screen_.pointY(b.y);
        return blobs;
    }

    // The pixels of a kind of colour within `radius` points of (x, y), or in the whole scene.
    template <typename Kind>
    Patch patch(const plat::Image& image, Kind kind, double x = 160, double y = 205,
                double radius = 1000) const {
        const int left = std::max(screen_.imageX(x - radius), screen_.imageX(0));
        const int top = std::max(screen_.imageY(y - radius), screen_.imageY(0));
        const int right = std::min(screen_.imageX(x + radius), screen_.imageX(0) + width());
        const int bottom = std::min(screen_.imageY(y + radius), screen_.imageY(0) + height());
        return colourPatch(bare(image), left, top, right - left, bottom - top, kind);
    }

    // The pixels of a kind of colour on a character's body (the background does not show
    // through it), in points².
    template <typename Kind> double onBody(const plat::Image& shown, Kind kind, const Blob& character) const {
        const plat::Image image = bare(shown);
        const int radius = int(40 * screen_.scale());
        const int x0 = screen_.imageX(character.x), y0 = screen_.imageY(character.y);
        int count = 0;
        for (int y = std::max(y0 - radius, 0); y <= std::min(y0 + radius, image.height() - 1); ++y)
            for (int x = std::max(x0 - radius, 0); x <= std::min(x0 + radius, image.width() - 1); ++x)
                count +=
                    (x - x0) * (x - x0) + (y - y0) * (y - y0) <= radius * radius && kind(image.rgba(x, y));
        return points(count);
    }

    // A picture's area in points², from a count of window pixels.
    double points(int pixels) const { return pixels / (screen_.scale() * screen_.scale()); }

  private:
    int width() const { return screen_.imageX(320) - screen_.imageX(0); }
    int height() const { return screen_.imageY(kSceneHeight) - screen_.imageY(0); }

    // The screenshot with the toy buttons painted over.
    plat::Image bare(const plat::Image& image) const {
        static const std::vector<plat::Rect> toys = toyButtonFrames();
        std::vector<plat::Rect> buttons;
        for (const plat::Rect& r : toys) {
            const int left = screen_.imageX(r.minX()), top = screen_.imageY(r.minY());
            buttons.emplace_back(left, top, screen_.imageX(r.maxX()) - left + 1,
                                 screen_.imageY(r.maxY()) - top + 1);
        }
        return paintedOver(image, buttons);
    }

    static constexpr double kSceneHeight = 410; // the scene the characters move in
    const XScreen& screen_;
};

std::string at(double x, double y) {
    return "@" + std::to_string(x) + "," + std::to_string(y);
}

std::string describe(const std::vector<Blob>& blobs) {
    std::ostringstream text;
    for (const Blob& b : blobs)
        text << "(" << int(b.x) << ", " << int(b.y) << ": " << b.size << ") ";
    return text.str();
}

// What successive screenshots saw, each with the seconds since the log began, for a
// failure's message.
class SeenLog {
  public:
    void add(const std::string& what) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        char when[32];
        std::snprintf(when, sizeof when, "\n  %.2f s: ", seconds);
        text_ += when + what;
    }
    const std::string& text() const { return text_; }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::string text_;
};

double meanX(const std::vector<Blob>& blobs) {
    double sum = 0, weight = 0;
    for (const Blob& b : blobs)
        sum += b.x * b.size, weight += b.size;
    return weight > 0 ? sum / weight : 0;
}

// A point on `target`'s body that no other character's view covers, nor a toy button, if
// there is one. A character's view reaches well beyond its body (137 x 200 points on the
// phone, the body's middle 67 points from its left and 123 from its top), so a touch on one
// body can land on a neighbour drawn above it.
std::optional<Blob> freeSpot(const Blob& target, const std::vector<Blob>& all) {
    static const std::vector<plat::Rect> buttons = toyButtonFrames();
    auto covered = [&](double x, double y) {
        constexpr double margin = 6;
        if (std::any_of(buttons.begin(), buttons.end(), [&](const plat::Rect& r) {
                return r.insetBy(-margin, -margin).contains({x, y});
            }))
            return true;
        return std::any_of(all.begin(), all.end(), [&](const Blob& b) {
            const bool self = std::hypot(b.x - target.x, b.y - target.y) < 1;
            return !self && x > b.x - 67 - margin && x < b.x + 70 + margin && y > b.y - 123 - margin &&
                   y < b.y + 77 + margin;
        });
    };
    for (const double radius : {0.0, 10.0, 20.0, 30.0})
        for (int step = 0; step < (radius > 0 ? 12 : 1); ++step) {
            const double angle = step * M_PI / 6;
            Blob spot = target;
            spot.x += radius * std::cos(angle), spot.y += radius * std::sin(angle);
            if (!covered(spot.x, spot.y)) return spot;
        }
    return std::nullopt;
}

// The first of `candidates` with a free spot (see freeSpot), and that spot.
struct Target {
    Blob character, spot;
};
std::optional<Target> firstFree(const std::vector<Blob>& candidates, const std::vector<Blob>& all) {
    for (const Blob& b : candidates)
        if (const auto spot = freeSpot(b, all)) return Target{b, *spot};
    return std::nullopt;
}

// The program in a window on a display of its own, with two characters placed apart
// (seed 2) and at rest when the test begins; the microphone hears silence unless the test
// says otherwise. A check that gives up early leaves no program or display behind.
class DesktopWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveCommand("Xvfb") || !haveCommand("xdotool") || !haveCommand("import"))
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is missing";
    }

    // Starts the program hearing `microphone` (raw samples; silence when empty), with
    // `moreEnvironment` ("NAME=value") on top of its own. A fresh display now and then turns
    // the program away at once; it is then tried on another.
    void start(std::string microphone = "", const std::vector<std::string>& moreArgs = {},
               const std::vector<std::string>& moreEnvironment = {}) {
        if (microphone.empty()) {
            microphone = dir + "/silence.raw";
            ASSERT_EQ(
                std::system(
                    ("sox -n -r 11025 -c 1 -b 16 -e signed -t raw '" + microphone + "' trim 0 1").c_str()),
                0);
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            display.reset();
            display.emplace(dir);
            ASSERT_TRUE(display->ready()) << "Xvfb did not start:\n" << display->log();
            std::vector<std::string> args{"--verbose", "--documents", dir + "/Documents", "--seed", "2"};
            args.insert(args.end(), moreArgs.begin(), moreArgs.end());
            std::vector<std::string> environment{"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
                                                 "SDL_DISKAUDIOFILEIN=" + microphone,
                                                 "SDL_DISKAUDIOFILE=" + speaker,
                                                 // The X and D-Bus client libraries' one-time allocations
                                                 // read as leaks at exit; they are not ours.
                                                 "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
            environment.insert(environment.end(), moreEnvironment.begin(), moreEnvironment.end());
            program = spawn(programPath(), args, out, err, environment);
            ASSERT_GT(program, 0);
            if (screen.findWindow(program)) break;
            const Finished gone = stop();
            ASSERT_NE(gone.err.find(kNoDisplay), std::string::npos)
                << "no window appeared: " << gone.err << "\nThe X server said:\n"
                << display->log();
        }
        const auto two =
            screen.waitFor([&](const plat::Image& image) { return scene.characters(image).size() == 2; });
        ASSERT_TRUE(two);
        const auto blobs = scene.characters(*two);
        ASSERT_EQ(blobs.size(), 2u) << "two characters; seen: " << describe(blobs);
        oneCharacter = (blobs[0].size + blobs[1].size) / 2;
    }

    void TearDown() override {
        if (program <= 0) return;
        const Finished end = stop();
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, 0) << end.err;
    }

    // SDL turns the signal into a quit: the application terminates normally.
    Finished stop() {
        kill(program, SIGTERM);
        const Finished end = wait(program, out, err);
        program = -1;
        return end;
    }

    // `count` characters, each of about one character's size (none mid-split or merged).
    bool characters(const plat::Image& image, size_t count) const {
        const auto blobs = scene.characters(image);
        return blobs.size() == count && std::all_of(blobs.begin(), blobs.end(), [&](const Blob& b) {
                   return std::abs(b.size - oneCharacter) < oneCharacter / 4;
               });
    }

    // The speaker's sound once it holds a chorus of more than 1.5 s (or after a limit
    // against a chorus that never comes, not a measurement).
    Loud chorusHeard() const {
        Loud heard;
        for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < give_up;) {
            heard = loudness(readSamples(speaker));
            if (heard.first >= 0 && heard.last - heard.first > long(1.5 * 11025)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return heard;
    }

    // The characters once they are at rest: the same in three screenshots running.
    std::vector<Blob> settled() const {
        auto same = [](const std::vector<Blob>& a, const std::vector<Blob>& b) {
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (std::hypot(a[i].x - b[i].x, a[i].y - b[i].y) > 1.5) return false;
            return true;
        };
        std::vector<Blob> still;
        // A limit against a scene that never rests, not a measurement.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int unchanged = 0; unchanged < 2 && std::chrono::steady_clock::now() < giveUp;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150)); // apart enough to see a move
            const auto shot = screen.shot();
            if (!shot) continue;
            const std::vector<Blob> now = scene.characters(*shot);
            unchanged = same(now, still) ? unchanged + 1 : 0;
            still = now;
        }
        return still;
    }

    std::string dir = testenv::makeScratchDir("window");
    std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt", speaker = dir + "/speaker.raw";
    std::optional<VirtualDisplay> display;
    pid_t program = -1;
    XScreen screen{dir};
    SceneView scene{screen};
    int oneCharacter = 0;
};

TEST_F(DesktopWindow, ShowsTheSceneAndRepeatsAPhrase) {
    start(makePhrase(dir, 1.0, 3.0, true));
    const int left = screen.imageX(0), top = screen.imageY(0);
    const int width = screen.imageX(320) - left, height = screen.imageY(480) - top;
    const auto shown = screen.shot();
    ASSERT_TRUE(shown);
    EXPECT_GT(redShare(*shown, left, top, width, height), 0.5) << "mostly the red background";

    // The chorus reaches the speaker once the phrase has been said.
    const Loud heard = chorusHeard();
    EXPECT_GT(heard.last - heard.first, long(1.5 * 11025))
        << "a chorus as long as the phrase, a little faster";
    EXPECT_GE(heard.peak, 20000);
    EXPECT_LE(heard.peak, 25000);
}

// A desktop without a microphone (SDL's hears silence): a sound file serves as one, heard in
// real time, and the chorus comes from the real speakers.
TEST_F(DesktopWindow, AMicrophoneFileIsHeardInRealTimeAndRepeated) {
    const std::string phrase = makePhrase(dir, 1.0, 3.0);
    const auto launched = std::chrono::steady_clock::now();
    start("", {"--mic", phrase});
    const Loud heard = chorusHeard();
    EXPECT_GT(heard.last - heard.first, long(1.5 * 11025))
        << "a chorus as long as the phrase, a little faster";
    EXPECT_GE(heard.peak, 20000);
    // The phrase ends about 3 s after the launch: the chorus cannot have come sooner.
    const Loud said = loudness(readSamples(phrase));
    EXPECT_GT(std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count(),
              double(said.last) / 11025.0);
}

TEST_F(DesktopWindow, TheDonutSplitsACharacterInTwo) {
    start();
    const plat::Rect donut = toyButtonFrames()[0];
    ASSERT_TRUE(screen.input({at(donut.midX(), donut.midY()), "click 1"}));
    const auto three = screen.waitFor([&](const plat::Image& image) { return characters(image, 3); });
    ASSERT_TRUE(three);
    EXPECT_TRUE(characters(*three, 3))
        << "three characters after the split; seen: " << describe(scene.characters(*three));
}

TEST_F(DesktopWindow, ATapPopsACharacter) {
    start();
    const std::vector<Blob> resting = settled();
    ASSERT_EQ(resting.size(), 2u) << describe(resting);
    const auto free = firstFree(resting, resting);
    const Blob tap = free ? free->spot : resting[0];
    ASSERT_TRUE(screen.input({at(tap.x, tap.y), "click 1"}));
    const auto one = screen.waitFor([&](const plat::Image& image) { return characters(image, 1); }, 8);
    ASSERT_TRUE(one);
    EXPECT_TRUE(characters(*one, 1)) << "the tapped character popped; seen: "
                                     << describe(scene.characters(*one));
}

// Rubbing (the finger going back and forth on a character) makes it laugh, its mouth wide
// open. A laugh waits for an idle look or blink to end, so the rubbing goes on in strokes
// of about a second until the laugh shows. The finger moves often: one that seems to stand
// still for 0.2 s is a tap, and pops the character.
TEST_F(DesktopWindow, RubbingMakesACharacterLaugh) {
    start();
    const std::vector<Blob> resting = settled();
    ASSERT_FALSE(resting.empty());
    Blob rubbed = resting[0];
    // The rubbed character as a screenshot shows it: the nearest to where it was.
    auto follow = [&](const plat::Image& image) {
        const auto blobs = scene.characters(image);
        const auto nearest = std::min_element(blobs.begin(), blobs.end(), [&](const Blob& a, const Blob& b) {
            return std::hypot(a.x - rubbed.x, a.y - rubbed.y) < std::hypot(b.x - rubbed.x, b.y - rubbed.y);
        });
        if (nearest != blobs.end() && std::hypot(nearest->x - rubbed.x, nearest->y - rubbed.y) < 40)
            rubbed = *nearest;
    };
    SeenLog tongues;
    auto laughs = [&](const plat::Image& image) {
        follow(image);
        const double tongue = scene.onBody(image, tonguePink, rubbed);
        tongues.add(describe({rubbed}) + std::to_string(int(tongue)) + " points² of tongue");
        return tongue > 35;
    };
    plat::ImageRef laughing;
    for (int stroke = 0; stroke < 6 && !(laughing && laughs(*laughing)); ++stroke) {
        // Where to rub: on the character, or on the other one when a neighbour's view
        // covers it.
        Blob spot = rubbed;
        if (const auto now = screen.shot()) {
            follow(*now);
            const auto blobs = scene.characters(*now);
            std::vector<Blob> choices{rubbed};
            choices.insert(choices.end(), blobs.begin(), blobs.end());
            if (const auto free = firstFree(choices, blobs)) rubbed = free->character, spot = free->spot;
        }
        const double x = spot.x, y = spot.y;
        std::vector<std::string> rubbing{at(x, y), "mousedown 1"};
        for (int i = 0; i < 16; ++i)
            rubbing.insert(rubbing.end(), {"sleep 0.03", at(std::min(x + 20, 318.0), y), "sleep 0.03",
                                           at(std::max(x - 20, 2.0), y)});
        rubbing.push_back("mouseup 1");
        std::thread rub([&] { screen.input(rubbing); });
        laughing = screen.waitFor(laughs, 1);
        rub.join();
    }
    ASSERT_TRUE(laughing);
    EXPECT_TRUE(laughs(*laughing)) << "the rubbed character laughs; seen:" << tongues.text();
}

// A flick throws a character the way the finger went.
TEST_F(DesktopWindow, AFlickThrowsACharacter) {
    start();
    const std::vector<Blob> resting = settled();
    ASSERT_EQ(resting.size(), 2u) << describe(resting);
    // Which character, and which way: the longest flight before a wall, with the other
    // character not in the way. A thrown character is fast (twice as fast left or up as
    // right or down), and the first screenshots after the flick should catch it on its way.
    // (A body's middle stays 45 points inside the characters' area, 320 x 415 points.)
    Blob thrown, other, grip;
    double ux = 0, uy = 0, longest = -1e9;
    const bool eitherFree = firstFree(resting, resting).has_value();
    for (size_t i = 0; i < resting.size(); ++i)
        for (const auto& [a, b] : {std::pair{1.0, 1.0}, {2.0, 1.0}, {1.0, 2.0}})
            for (const double sx : {1.0, -1.0})
                for (const double sy : {1.0, -1.0}) {
                    const Blob& c = resting[i];
                    const Blob& o = resting[(i + 1) % resting.size()];
                    const std::optional<Blob> free = freeSpot(c, resting);
                    if (eitherFree && !free) continue;
                    const bool capped = (sx > 0 && a >= b) || (sy > 0 && b >= a);
                    const double top = capped ? 20 : 40; // points per 0.1 s along the faster axis
                    const double vx = top * a / std::max(a, b), vy = top * b / std::max(a, b);
                    const double flightX = sx > 0 ? (275 - c.x) / vx : (c.x - 45) / vx;
                    const double flightY = sy > 0 ? (370 - c.y) / vy : (c.y - 45) / vy;
                    const double length = std::hypot(a, b);
                    const double dirX = sx * a / length, dirY = sy * b / length;
                    const double ahead = (o.x - c.x) * dirX + (o.y - c.y) * dirY;
                    const double aside = std::abs((o.x - c.x) * dirY - (o.y - c.y) * dirX);
                    const double flight = std::min(flightX, flightY) - (ahead > 0 && aside < 100 ? 100 : 0);
                    if (flight > longest)
                        longest = flight, thrown = c, other = o, grip = free.value_or(c), ux = dirX,
                        uy = dirY;
                }
    // A throw is a move seen between 0.07 s and 0.2 s after the program saw the finger come
    // down; a busy program sees the down late and moves in bunches. So the finger keeps
    // going the same way for much longer than that: whenever the down is seen, later moves
    // follow it in time. Each move throws again, by where the finger is on the character's
    // view, so the finger stays ahead of the thrown character (300 points a second).
    std::vector<std::string> flick{at(grip.x, grip.y), "mousedown 1"};
    for (int i = 1; i <= 25; ++i)
        flick.insert(flick.end(), {"sleep 0.02", at(grip.x + 6 * i * ux, grip.y + 6 * i * uy)});
    flick.push_back("mouseup 1");
    // The screenshots start with the flick, to catch the character on its way.
    bool flicked = false;
    std::thread flicking([&] { flicked = screen.input(flick); });
    auto flown = [&](const Blob& b) {
        const double along = (b.x - thrown.x) * ux + (b.y - thrown.y) * uy;
        const double across = std::abs((b.x - thrown.x) * uy - (b.y - thrown.y) * ux);
        return along > 30 && across < along && std::hypot(b.x - other.x, b.y - other.y) > 30;
    };
    SeenLog flight;
    const auto thrownShot = screen.waitFor(
        [&](const plat::Image& image) {
            const auto blobs = scene.characters(image);
            flight.add(describe(blobs));
            return std::any_of(blobs.begin(), blobs.end(), flown);
        },
        5);
    flicking.join();
    ASSERT_TRUE(flicked);
    ASSERT_TRUE(thrownShot);
    const auto afterThrow = scene.characters(*thrownShot);
    EXPECT_TRUE(std::any_of(afterThrow.begin(), afterThrow.end(), flown))
        << "the flicked character flew off from (" << thrown.x << ", " << thrown.y << ") towards (" << ux
        << ", " << uy << "); seen:" << flight.text();
}

// Holding an arrow key tilts the device: the population, at rest, rolls that way.
TEST_F(DesktopWindow, AnArrowKeyRollsTheCharacters) {
    start();
    const std::vector<Blob> still = settled();
    ASSERT_FALSE(still.empty());
    const double startX = meanX(still);
    const bool left = startX > 160;
    ASSERT_TRUE(screen.input({at(160, 205), std::string("keydown ") + (left ? "Left" : "Right")}));
    const auto tilted = screen.waitFor(
        [&](const plat::Image& image) {
            return (meanX(scene.characters(image)) - startX) * (left ? -1 : 1) > 30;
        },
        8);
    ASSERT_TRUE(screen.input({std::string("keyup ") + (left ? "Left" : "Right")}));
    ASSERT_TRUE(tilted);
    EXPECT_GT((meanX(scene.characters(*tilted)) - startX) * (left ? -1 : 1), 30)
        << "the characters rolled " << (left ? "left" : "right") << " from " << describe(still) << "to "
        << describe(scene.characters(*tilted));
}

// The pill: a small round blue-and-white toy in the scene.
TEST_F(DesktopWindow, ThePillButtonBringsThePill) {
    start();
    auto pillShows = [&](const plat::Image& image) {
        const Patch blue = scene.patch(image, pillBlue);
        return scene.points(blue.count) > 250 && blue.width() < 52 * screen.scale() &&
               blue.height() < 52 * screen.scale();
    };
    const auto before = screen.shot();
    ASSERT_TRUE(before);
    EXPECT_FALSE(pillShows(*before)) << "no pill yet";
    const plat::Rect button = toyButtonFrames()[1];
    ASSERT_TRUE(screen.input({at(button.midX(), button.midY()), "click 1"}));
    const auto pill = screen.waitFor(pillShows, 5);
    ASSERT_TRUE(pill);
    EXPECT_TRUE(pillShows(*pill)) << "the pill came";
}

// The needle: its overlay of purple serum spreads over the scene.
TEST_F(DesktopWindow, TheNeedleButtonSpreadsItsSerum) {
    start();
    SeenLog serums;
    auto needleShows = [&](const plat::Image& image) {
        const double serum = scene.points(scene.patch(image, serumPurple).count);
        serums.add(std::to_string(int(serum)) + " points² of serum");
        return serum > 300;
    };
    const auto before = screen.shot();
    ASSERT_TRUE(before);
    EXPECT_FALSE(needleShows(*before)) << "no needle yet";
    const plat::Rect button = toyButtonFrames()[2];
    ASSERT_TRUE(screen.input({at(button.midX(), button.midY()), "click 1"}));
    const auto needle = screen.waitFor(needleShows, 5);
    EXPECT_TRUE(needle && needleShows(*needle)) << "the needle's overlay showed; seen:" << serums.text();
}

// The desktop's own ways on the about page: the mouse wheel scrolls the page (its heading
// goes up out of sight) and Escape closes it.
TEST_F(DesktopWindow, TheWheelScrollsTheAboutPageAndEscapeClosesIt) {
    start();
    // The page's heading, a light green, near the top of the page.
    auto heading = [&](const plat::Image& image) {
        const Patch green = scene.patch(
            image,
            [](plat::Rgba p) {
                return std::abs(p.r - 0xb8) < 30 && std::abs(p.g - 0xf0) < 30 && std::abs(p.b - 0x7a) < 30;
            },
            120, 60, 40);
        return scene.points(green.count) > 100;
    };
    const int left = screen.imageX(0), top = screen.imageY(0);
    const int width = screen.imageX(320) - left, height = screen.imageY(400) - top;
    auto mainScreen = [&](const plat::Image& image) {
        return redShare(image, left, top, width, height) > 0.5;
    };
    ASSERT_TRUE(screen.input({at(230, 30), "click 1"}));
    const auto page = screen.waitFor(heading, 5);
    ASSERT_TRUE(page && heading(*page)) << "the about page opened";

    ASSERT_TRUE(screen.input({at(160, 300), "click --repeat 4 5"})); // the wheel, towards the user
    const auto scrolled = screen.waitFor([&](const plat::Image& image) { return !heading(image); }, 5);
    ASSERT_TRUE(scrolled);
    EXPECT_FALSE(heading(*scrolled)) << "the wheel scrolled the heading away";
    EXPECT_FALSE(mainScreen(*scrolled)) << "the page is still up";

    ASSERT_TRUE(screen.input({"key Escape"}));
    const auto closed = screen.waitFor(mainScreen, 5);
    EXPECT_TRUE(closed && mainScreen(*closed)) << "Escape closed the page";
}

// The share sheet's black margins beside its buttons.
bool shareSheetShows(const XScreen& screen, const plat::Image& image) {
    long black = 0, all = 0;
    for (double y = 160; y < 470; y += 4)
        for (const double x : {5.0, 10.0, 15.0, 305.0, 310.0, 315.0}) {
            const plat::Rgba p = image.rgba(screen.imageX(x), screen.imageY(y));
            if (p.r < 16 && p.g < 16 && p.b < 16) ++black;
            ++all;
        }
    return black > all * 9 / 10;
}

// Records a take of 1.5 s with the record button; the share sheet rises (black, from the
// bottom).
void recordATake(const XScreen& screen) {
    ASSERT_TRUE(screen.input({at(30, 30), "click 1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(screen.input({at(30, 30), "click 1"}));
    const auto sheet =
        screen.waitFor([&](const plat::Image& image) { return shareSheetShows(screen, image); }, 5);
    ASSERT_TRUE(sheet && shareSheetShows(screen, *sheet)) << "the sheet rose";
}

// The record button records a take; pressed again, it stops it and the share sheet rises;
// "Play" replays the take and brings the sheet back; "Close" returns to the characters.
TEST_F(DesktopWindow, TheRecordButtonRecordsATakeAndTheSheetReplaysIt) {
    start();
    ASSERT_NO_FATAL_FAILURE(recordATake(screen));
    auto sheetShows = [&](const plat::Image& image) { return shareSheetShows(screen, image); };

    ASSERT_TRUE(screen.input({at(160, 174), "click 1"})); // "Play"
    const auto replay = screen.waitFor([&](const plat::Image& image) { return !sheetShows(image); }, 5);
    ASSERT_TRUE(replay);
    EXPECT_EQ(scene.characters(*replay).size(), 2u) << "the take's characters replay";
    const auto back = screen.waitFor(sheetShows, 10);
    ASSERT_TRUE(back && sheetShows(*back)) << "the sheet came back after the replay";

    ASSERT_TRUE(screen.input({at(160, 442), "click 1"})); // "Close"
    const auto closed = screen.waitFor([&](const plat::Image& image) { return characters(image, 2); }, 5);
    ASSERT_TRUE(closed);
    EXPECT_FALSE(sheetShows(*closed));
}

// The social network's sign-in dialog's spinner once the dialog has opened (the wheel
// at rest in one place in two shots running), then in six screenshots about 0.15 s
// apart: each two running differ where the wheel is, unless they happen to be taken whole
// turns apart (the bright spoke goes round once a second, in twelve steps). `atRest`
// runs once the wheel is found at rest.
void expectTheSpinnerTurns(XScreen& screen, SceneView& scene, const std::function<void()>& atRest = {}) {
    // The spinner: the title bar's blue on the page's white, in the middle of the dialog
    // (every spoke counts, so its turning does not move it).
    const int left = screen.imageX(100), top = screen.imageY(160);
    const int width = screen.imageX(220) - left, height = screen.imageY(330) - top;
    auto spinnerBlue = [](plat::Rgba p) { return p.b - p.r > 10 && p.b - p.g > 5; };
    auto pageWhite = [](plat::Rgba p) { return p.r > 235 && p.g > 235 && p.b > 235; };
    auto wheel = [&](const plat::Image& image) -> std::optional<Patch> {
        const Patch blue = colourPatch(image, left, top, width, height, spinnerBlue);
        if (scene.points(blue.count) < 20 ||
            colourPatch(image, left, top, width, height, pageWhite).count < width * height / 2)
            return std::nullopt;
        return blue;
    };
    std::optional<Patch> last, still;
    SeenLog opening;
    screen.waitFor(
        [&](const plat::Image& image) {
            const std::optional<Patch> now = wheel(image);
            opening.add(now ? "the wheel at " + std::to_string(now->left) + ", " + std::to_string(now->top)
                            : "no wheel");
            if (now && last && now->left == last->left && now->top == last->top &&
                now->right == last->right && now->bottom == last->bottom)
                still = now;
            last = now;
            return still.has_value();
        },
        45); // a limit against a dialog that never comes (the take is converted first), not a measurement
    ASSERT_TRUE(still) << "no spinner at rest in the sign-in dialog; seen:" << opening.text();
    if (atRest) atRest();

    const plat::PixelRect area{still->left - 2, still->top - 2, still->width() + 4, still->height() + 4};
    std::vector<plat::ImageRef> shots;
    std::vector<std::chrono::steady_clock::time_point> taken;
    while (shots.size() < 6) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (auto shot = screen.shot())
            shots.push_back(std::move(shot)), taken.push_back(std::chrono::steady_clock::now());
    }
    // The wheel as each shot showed it, kept in $JIBBERLOO_SHOTS when set, to look at.
    if (const char* keep = std::getenv("JIBBERLOO_SHOTS"); keep && *keep) {
        std::filesystem::create_directories(keep);
        for (size_t i = 0; i < shots.size(); ++i)
            plat::writePngFile(plat::crop(*shots[i], area),
                               std::string(keep) + "/spinner-" + std::to_string(i) + ".png");
    }
    std::string seen;
    int moves = 0;
    for (size_t i = 1; i < shots.size(); ++i) {
        ASSERT_TRUE(wheel(*shots[i])) << "the page still loads";
        int changed = 0;
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x)
                changed += shots[i - 1]->pixel(x, y) != shots[i]->pixel(x, y);
        seen += "\n  after " +
                std::to_string(std::chrono::duration<double>(taken[i] - taken[i - 1]).count()) +
                " s: " + std::to_string(changed) + " pixels changed";
        moves += changed > 20;
    }
    EXPECT_GE(moves, 3) << "the spinner stood still; seen:" << seen;
}

// The social network's settings, its login host `login`.
std::string socialSettings(const std::string& login) {
    return R"({"net": {"ca_file": ")" + testnet::certificateAuthorityFile() +
           R"("}, "facebook": {"api_key": "0123456789abcdef0123456789abcdef",
                   "api_secret": "fedcba9876543210fedcba9876543210", "page_id": "123456789012345",
                   "login_host": ")" +
           login + R"(", "api_host": ")" + login + R"(", "video_host": ")" + login + R"("}})";
}

// The sign-in against a login server that takes the connection and never answers: the
// spinner turns for as long as the page loads.
TEST_F(DesktopWindow, TheSignInSpinnerTurnsWhileThePageLoads) {
    testnet::SilentPort silent;
    writeText(dir + "/settings.json", socialSettings(silent.host()));
    start("", {}, {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config", "JIBBERLOO_CREDENTIAL_STORE=memory"});
    ASSERT_NO_FATAL_FAILURE(recordATake(screen));
    ASSERT_TRUE(screen.input({at(160, 334), "click 1"})); // "Upload to Facebook"
    expectTheSpinnerTurns(screen, scene);
}

// The sign-in page is one whose layout uses the worker's whole processor time (floats
// litehtml places in minutes): while it is laid out the window goes on drawing, the
// spinner turning, and the page is then refused. The login server holds the page back
// until the dialog has opened, so that the shots fall within its layout.
TEST_F(DesktopWindow, TheWindowGoesOnWhileACostlyPageIsLaidOut) {
    std::string floats = "<title>Gallery</title>";
    for (int i = 0; i < 6000; ++i)
        floats += "<div style=\"float:left;width:" + std::to_string(20 + i % 90) +
                  "px;height:" + std::to_string(10 + (i * 7) % 80) + "px\"></div>";
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> sent{false};
    testnet::TestServer login(testnet::TestServer::Scheme::Https);
    login.answerOthers([&, released](const testnet::Received&) {
        released.wait();
        testnet::Answer page = testnet::Answer::text(floats);
        page.contentType = "text/html";
        sent = true;
        return page;
    });
    writeText(dir + "/settings.json", socialSettings(login.host()));
    start("", {}, {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config", "JIBBERLOO_CREDENTIAL_STORE=memory"});
    ASSERT_NO_FATAL_FAILURE(recordATake(screen));
    ASSERT_TRUE(screen.input({at(160, 334), "click 1"})); // "Upload to Facebook"
    bool releasedOnce = false;
    expectTheSpinnerTurns(screen, scene, [&] {
        release.set_value();
        releasedOnce = true;
        // The page on its way: from here on the worker lays it out.
        for (int i = 0; i < 200 && !sent; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(sent) << "the login page was never asked for";
    });
    if (!releasedOnce) release.set_value();
}

// The largest of the pages gathered from the documentation installed here (one of each
// generator) as the sign-in page: it shows its words on its light page in the dialog, at
// the window's scale.
TEST_F(DesktopWindow, ARealPageShowsInTheSignInDialog) {
    const auto pages = testweb::gatherRealPages(dir + "/real-pages", 1);
    ASSERT_FALSE(pages.empty()) << "no documentation installed to gather pages from";
    const auto largest = std::max_element(pages.begin(), pages.end(), [](const auto& a, const auto& b) {
        return a.html.size() < b.html.size();
    });
    testnet::TestServer login(testnet::TestServer::Scheme::Https);
    login.answerOthers([&](const testnet::Received&) {
        testnet::Answer page = testnet::Answer::text(largest->html);
        page.contentType = "text/html";
        return page;
    });
    writeText(dir + "/settings.json", socialSettings(login.host()));
    start("", {}, {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config", "JIBBERLOO_CREDENTIAL_STORE=memory"});
    ASSERT_NO_FATAL_FAILURE(recordATake(screen));
    ASSERT_TRUE(screen.input({at(160, 334), "click 1"})); // "Upload to Facebook"

    // The dialog's page (inside its frame, below its title bar), once the dialog has grown
    // to its size (none of the scene's red left there) and the page has come: dark words
    // on a light page, the same in two shots running.
    const int left = screen.imageX(30), top = screen.imageY(60);
    const int width = screen.imageX(290) - left, height = screen.imageY(450) - top;
    int ink = 0, paper = 0, red = 0;
    auto pageShows = [&](const plat::Image& image) {
        ink = paper = red = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) {
                const plat::Rgba p = image.rgba(x, y);
                ink += std::max({p.r, p.g, p.b}) < 100;
                paper += std::min({p.r, p.g, p.b}) > 235;
                red += p.r > p.g + 60 && p.r > p.b + 60;
            }
        return ink > width * height / 200 && paper > width * height / 3 && red < width * height / 100;
    };
    std::optional<plat::Image> last;
    bool atRest = false;
    const auto shown = screen.waitFor(
        [&](const plat::Image& image) {
            const size_t count = size_t(image.width()) * size_t(image.height());
            atRest = pageShows(image) && last && last->width() == image.width() &&
                     last->height() == image.height() &&
                     std::equal(image.pixels(), image.pixels() + count, last->pixels());
            last = image;
            return atRest;
        },
        45); // a limit against a page never shown
    ASSERT_TRUE(shown);
    if (const char* keep = std::getenv("JIBBERLOO_SHOTS"); keep && *keep) {
        std::filesystem::create_directories(keep);
        plat::writePngFile(*shown, std::string(keep) + "/real-page.png");
    }
    EXPECT_TRUE(atRest) << largest->name << " (" << largest->generator << "): " << ink << " dark, " << paper
                        << " light and " << red << " red pixels of " << width * height;
}

} // namespace
