#pragma once
// Running the jibberloo program from tests: in the foreground with its output captured,
// or in the background for tests that talk to its window.
#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageCodec.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ShellCommand.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace programtest {

// The sample rate of the headless run's microphone and speaker files.
constexpr double kRate = 11025.0;

// The path of the run's PNG frame `index` in `dir`.
inline std::string frame(const std::string& dir, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", index);
    return dir + name;
}

// The run's frame `seconds` into it (one frame every 0.1 s), decoded.
inline plat::ImageRef frameAt(const std::string& dir, double seconds) {
    return plat::decodeImageFile(frame(dir, int(std::lround(seconds * 10))));
}

// Copies the run's frames at the given times to $JIBBERLOO_SHOTS (when set) as
// "<name>.png", to look at what a test saw.
inline void keepShots(const std::string& dir, const std::vector<std::pair<double, std::string>>& shots) {
    const char* to = std::getenv("JIBBERLOO_SHOTS");
    if (!to || !*to) return;
    std::error_code error;
    std::filesystem::create_directories(to, error);
    for (const auto& [seconds, name] : shots)
        std::filesystem::copy_file(frame(dir, int(std::lround(seconds * 10))),
                                   std::string(to) + "/" + name + ".png",
                                   std::filesystem::copy_options::overwrite_existing, error);
}

inline std::string programPath() {
    return JIBBERLOO_PROGRAM;
}

// The bundle folder the build made beside the program.
inline std::string builtBundle() {
    const std::string program = programPath();
    return program.substr(0, program.rfind('/')) + "/bundle";
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

inline std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// The environment of a program a test starts: this one, with `extra` ("NAME=value") on
// top, the settings file in `dir` (never the user's), and sanitizer reports written to
// files "sanitizer.<pid>" in `dir`, since the program discards its console. Sanitizer
// options in `extra` follow those this one has, so that they win and the others stay.
inline std::vector<std::string> programEnvironment(const std::string& dir,
                                                   const std::vector<std::string>& extra) {
    std::vector<std::string> all;
    for (char** entry = environ; *entry; ++entry)
        all.emplace_back(*entry);
    auto set = [&](const std::string& name, const std::string& value) {
        std::erase_if(all, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
        all.push_back(name + "=" + value);
    };
    auto get = [&](const std::string& name) {
        for (const std::string& e : all)
            if (e.rfind(name + "=", 0) == 0) return e.substr(name.size() + 1);
        return std::string();
    };
    const auto sanitizerOptions = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"};
    auto addOptions = [&](const std::string& name, const std::string& more) {
        const std::string options = get(name);
        set(name, (options.empty() ? "" : options + ":") + more);
    };
    for (const std::string& e : extra) {
        const std::string name = e.substr(0, e.find('=')), value = e.substr(e.find('=') + 1);
        if (std::find(sanitizerOptions.begin(), sanitizerOptions.end(), name) != sanitizerOptions.end())
            addOptions(name, value);
        else
            set(name, value);
    }
    set("JIBBERLOO_SETTINGS", dir + "/settings.json");
    for (const char* name : sanitizerOptions)
        addOptions(name, "log_path=" + dir + "/sanitizer");
    return all;
}

// Starts `program args...` with standard output and error going to the given files, in
// programEnvironment(the folder of `out`, extra), in the working folder `workingDir`
// (empty: this one's).
inline pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::string& out,
                   const std::string& err, const std::vector<std::string>& extra = {},
                   const std::string& workingDir = "") {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    testenv::ChildOptions options;
    options.out = out;
    options.err = err;
    options.workingDir = workingDir;
    options.environment = programEnvironment(folderOf(out), extra);
    return testenv::spawnChild(all, options);
}

struct Finished {
    bool exited = false; // false: killed by a signal (a crash)
    int status = -1;
    std::string out;
    std::string err;
};

// Whether a report of a page worker (a process the program started) is of the memory the
// worker was bounded in: the sanitizer reports an allocation of its own or of the page that
// the address-space limit failed, and a worker killed at its bound may leave no more than
// the report's first line.
inline bool workerOutOfMemory(const std::string& report) {
    if (report.find_first_not_of("=\n") == std::string::npos) return true; // cut short
    for (const char* said : {"out of memory", "allocation-size-too-big", "Failed to mmap",
                             "failed to allocate", "mmap failed", "MmapOrDie"})
        if (report.find(said) != std::string::npos) return true;
    return false;
}

// The sanitizer reports of programs started in `dir` (the program `pid` and what it
// started), each after its file's name.
inline std::string sanitizerReports(const std::string& dir, pid_t pid) {
    std::string reports;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sanitizer.", 0) != 0) continue;
        const std::string report = readText(entry.path().string());
        if (name != "sanitizer." + std::to_string(pid) && workerOutOfMemory(report)) continue;
        reports += entry.path().string() + ":\n" + report;
    }
    return reports;
}

// Waits for the program to end; a sanitizer report it wrote fails the test and shows.
inline Finished wait(pid_t pid, const std::string& out, const std::string& err) {
    Finished result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        result.exited = WIFEXITED(status);
        result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    }
    result.out = readText(out);
    result.err = readText(err);
    if (const std::string reports = sanitizerReports(folderOf(out), pid); !reports.empty())
        ADD_FAILURE() << "the program's sanitizer report, in " << reports;
    return result;
}

inline Finished run(const std::string& program, const std::vector<std::string>& args,
                    const std::string& dir) {
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    return wait(spawn(program, args, out, err), out, err);
}

// A number as the run's script and command lines write it: "0.5", "10", "102.05".
inline std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A place in the window, in points.
struct Spot {
    double x = 0, y = 0;
};

// The middle of a rectangle (a button's, where a tap meant for it goes).
inline Spot middleOf(const plat::Rect& r) {
    return {r.midX(), r.midY()};
}

// One event of a run's script. A tap (or a touch's beginning) meant for something names
// what the listing says of the view it lands on.
struct Event {
    double at = 0;
    std::string action; // the event's JSON, "at" and "comment" aside
    std::string comment;
    std::optional<Spot> spot;
    std::string target; // part of the listing's line of the front-most view at the spot
};

inline std::string pointJson(Spot spot) {
    return "[" + number(spot.x) + ", " + number(spot.y) + "]";
}

inline Event tap(double at, Spot spot, std::string target = "", std::string comment = "") {
    return {at, "\"tap\": " + pointJson(spot), std::move(comment), spot, std::move(target)};
}

inline Event act(double at, std::string action, std::string comment = "") {
    return {at, std::move(action), std::move(comment), std::nullopt, ""};
}

// The script file's text for `events`.
inline std::string scriptJson(const std::vector<Event>& events) {
    std::string json = "{ \"events\": [\n";
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        json += "  { \"at\": " + number(e.at) + ", " + e.action +
                (e.comment.empty() ? "" : ", \"comment\": " + nlohmann::json(e.comment).dump()) + " }" +
                (i + 1 < events.size() ? ",\n" : "\n");
    }
    return json + "] }\n";
}

// A microphone file at `path` that hears nothing for `seconds`; whether sox made it.
inline bool silentMic(const std::string& path, double seconds) {
    return testenv::run("sox -n -r 11025 -c 1 -b 16 " + testenv::quoted(path) + " trim 0 " + number(seconds))
               .status == 0;
}

// The headless program playing `dir`/script.json until `until` seconds with a silent
// microphone, its documents in `dir`/Documents, its frames in `dir`/frames, and `dir` as
// its home folder (so a videos folder it uses is there too). A `wrapper` command (a tracer)
// runs the program, `extra` adds to its environment (see programEnvironment).
inline Finished runWithHomeIn(const std::string& dir, const std::string& until,
                              const std::vector<std::string>& wrapper = {},
                              const std::vector<std::string>& extra = {}) {
    const std::string mic = dir + "/mic.wav";
    EXPECT_TRUE(silentMic(mic, 10));
    std::vector<std::string> command = wrapper;
    command.insert(command.end(), {programPath(), "--headless", "--documents", dir + "/Documents", "--mic",
                                   mic, "--speaker", dir + "/out.wav", "--frames", dir + "/frames",
                                   "--script", dir + "/script.json", "--until", until});
    std::vector<std::string> environment{"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    return wait(spawn(command.front(), {command.begin() + 1, command.end()}, out, err, environment), out,
                err);
}

// The built bundle's interface file of the main screen on a phone or a tablet.
inline std::string mainInterfaceFile(bool tablet) {
    return builtBundle() + "/interface/" +
           (tablet ? "JibberlooIpadViewController.json" : "JibberlooViewController.json");
}

// The views of the main screen's interface file (see mainInterfaceFile) by outlet, each in
// the window's points (the root view fills the window); read once.
inline const std::map<std::string, plat::Rect>& interfaceFrames(bool tablet = false) {
    auto read = [](bool tablet) {
        const nlohmann::json file =
            nlohmann::json::parse(readText(mainInterfaceFile(tablet)), nullptr, false);
        std::map<std::string, plat::Rect> frames;
        auto look = [&](auto& self, const nlohmann::json& view, double x, double y) -> void {
            for (const nlohmann::json& sub : view.value("subviews", nlohmann::json::array())) {
                if (!sub.contains("frame")) continue;
                const nlohmann::json& f = sub["frame"];
                const plat::Rect frame(x + f[0].get<double>(), y + f[1].get<double>(), f[2].get<double>(),
                                       f[3].get<double>());
                if (sub.contains("outlet")) frames[sub.value("outlet", "")] = frame;
                self(self, sub, frame.origin.x, frame.origin.y);
            }
        };
        if (file.is_object() && file.contains("view")) look(look, file["view"], 0, 0);
        return frames;
    };
    if (tablet) {
        static const std::map<std::string, plat::Rect> tabletFrames = read(true);
        return tabletFrames;
    }
    static const std::map<std::string, plat::Rect> phoneFrames = read(false);
    return phoneFrames;
}

// The toy buttons' frames in points, donut, pill and needle, as the built bundle's interface
// file of the main screen places them on a phone or a tablet.
inline const std::vector<plat::Rect>& toyButtonFrames(bool tablet = false) {
    auto pick = [](bool tablet) {
        const std::map<std::string, plat::Rect>& frames = interfaceFrames(tablet);
        std::vector<plat::Rect> toys;
        for (const char* outlet : {"btnBacteriaDonut", "btnBacteriaPill", "btnBacteriaNeedle"})
            if (const auto found = frames.find(outlet); found != frames.end()) toys.push_back(found->second);
        return toys;
    };
    auto checked = [](const std::vector<plat::Rect>& toys, bool tablet) -> const std::vector<plat::Rect>& {
        if (toys.size() != 3)
            ADD_FAILURE() << "the three toy buttons are not in " << mainInterfaceFile(tablet);
        return toys;
    };
    if (tablet) {
        static const std::vector<plat::Rect> tabletToys = pick(true);
        return checked(tabletToys, true);
    }
    static const std::vector<plat::Rect> phoneToys = pick(false);
    return checked(phoneToys, false);
}

// The frame with the given rectangles (in pixels) painted grey: what is looked for in the
// scene (characters, the pill, the serum) is then not taken for the toy buttons' own greens,
// blues and purples, and a character behind a button counts as far as it shows.
inline plat::Image paintedOver(plat::Image image, const std::vector<plat::Rect>& rects) {
    for (const plat::Rect& r : rects)
        for (int y = std::max(int(r.minY()), 0); y < std::min(int(std::ceil(r.maxY())), image.height()); ++y)
            for (int x = std::max(int(r.minX()), 0); x < std::min(int(std::ceil(r.maxX())), image.width());
                 ++x)
                image.mutablePixels()[y * image.width() + x] = plat::packPixel({128, 128, 128, 255});
    return image;
}

// A frame of the main screen (one pixel a point) without its toy buttons (see paintedOver).
inline plat::Image withoutToyButtons(const plat::Image& frame, bool tablet = false) {
    return paintedOver(frame, toyButtonFrames(tablet));
}

// A PNG of one colour, as the test's peers serve pictures.
inline std::string solidPng(plat::Rgba colour, int width, int height) {
    plat::Image image(width, height);
    std::fill(image.mutablePixels(), image.mutablePixels() + width * height, plat::packPixel(colour));
    const std::vector<uint8_t> png = plat::encodePng(image);
    return std::string(png.begin(), png.end());
}

// Whether two colours are alike, within `tolerance` per channel (alpha aside).
inline bool closeTo(plat::Rgba p, plat::Rgba q, int tolerance = 12) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance &&
           std::abs(p.b - q.b) <= tolerance;
}

// Whether the pixel at (x, y) has the colour, within `tolerance` per channel.
inline ::testing::AssertionResult colourAt(const plat::Image& image, int x, int y, plat::Rgba expected,
                                           int tolerance = 8) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is outside the image";
    const plat::Rgba got = image.rgba(x, y);
    if (std::abs(got.r - expected.r) <= tolerance && std::abs(got.g - expected.g) <= tolerance &&
        std::abs(got.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << x << ", " << y << "): " << int(got.r) << "," << int(got.g) << "," << int(got.b)
           << " instead of " << int(expected.r) << "," << int(expected.g) << "," << int(expected.b);
}

// A character seen in an image: how many grid samples it covers and its middle in pixels.
struct Blob {
    int size = 0;
    double x = 0, y = 0;
};

// The characters in an image of the main screen: connected groups of clearly green pixels
// (the red background and the blue and teal buttons are not), sampled on a grid of `step`
// pixels within the rectangle, each at least `minimum` samples big.
inline std::vector<Blob> characterBlobs(const plat::Image& image, int left, int top, int width, int height,
                                        int step = 2, int minimum = 150) {
    const int columns = width / step, rows = height / step;
    std::vector<int> mask(size_t(columns * rows), 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int x = left + c * step, y = top + r * step;
            if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) continue;
            const plat::Rgba p = image.rgba(x, y);
            mask[size_t(r * columns + c)] = p.g > p.r + 40 && p.g > p.b + 20;
        }
    std::vector<Blob> blobs;
    std::vector<int> stack;
    for (int start = 0; start < columns * rows; ++start) {
        if (mask[size_t(start)] != 1) continue;
        Blob blob;
        double sumX = 0, sumY = 0;
        stack.assign(1, start);
        mask[size_t(start)] = 2;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int r = i / columns, c = i % columns;
            ++blob.size;
            sumX += c, sumY += r;
            for (const auto& [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nr = r + dr, nc = c + dc;
                if (nr < 0 || nc < 0 || nr >= rows || nc >= columns) continue;
                const size_t n = size_t(nr * columns + nc);
                if (mask[n] == 1) mask[n] = 2, stack.push_back(int(n));
            }
        }
        if (blob.size < minimum) continue;
        blob.x = left + sumX / blob.size * step;
        blob.y = top + sumY / blob.size * step;
        blobs.push_back(blob);
    }
    return blobs;
}

inline int greenBlobs(const plat::Image& image, int left, int top, int width, int height, int step = 2,
                      int minimum = 150) {
    return int(characterBlobs(image, left, top, width, height, step, minimum).size());
}

// The pixels of one kind of colour within a rectangle and the box around them.
struct Patch {
    int count = 0;
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

template <typename Kind>
Patch colourPatch(const plat::Image& image, int left, int top, int width, int height, Kind kind) {
    Patch patch;
    for (int y = std::max(top, 0); y < std::min(top + height, image.height()); ++y)
        for (int x = std::max(left, 0); x < std::min(left + width, image.width()); ++x) {
            if (!kind(image.rgba(x, y))) continue;
            if (patch.count++ == 0) patch.left = patch.right = x, patch.top = patch.bottom = y;
            patch.left = std::min(patch.left, x), patch.right = std::max(patch.right, x);
            patch.top = std::min(patch.top, y), patch.bottom = std::max(patch.bottom, y);
        }
    return patch;
}

// The toys' and the characters' telling colours, apart from the red background and the green
// bodies: the pill's blue half, the needle's purple serum and glow, and the pink tongue of a
// mouth opened wide (a laugh).
inline bool pillBlue(plat::Rgba p) {
    return p.b > p.r + 90 && p.b > p.g + 30;
}
inline bool serumPurple(plat::Rgba p) {
    return p.r > p.g + 60 && p.b > p.g + 60;
}
inline bool tonguePink(plat::Rgba p) {
    return p.r > 220 && p.g > 90 && p.g < 160 && p.b > 110 && p.b < 180;
}

// The share of clearly red pixels (the blood background) in a rectangle, sampled every 4 pixels.
inline double redShare(const plat::Image& image, int left, int top, int width, int height) {
    int red = 0, all = 0;
    for (int y = top; y < top + height; y += 4)
        for (int x = left; x < left + width; x += 4, ++all) {
            const plat::Rgba p = image.rgba(x, y);
            red += p.r > p.g + 40 && p.r > p.b + 20;
        }
    return all ? double(red) / all : 0.0;
}

// Mean difference per channel between two pictures, sampled every second pixel of every
// second row from `top` to before `bottom`, the pixels `leftOut(x, y)` names aside.
template <typename LeftOut>
double sceneDifference(const plat::Image& a, const plat::Image& b, int top, int bottom, LeftOut leftOut) {
    long sum = 0, count = 0;
    for (int y = top; y < bottom; y += 2)
        for (int x = 0; x < a.width(); x += 2) {
            if (leftOut(x, y)) continue;
            const plat::Rgba p = a.rgba(x, y), q = b.rgba(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            count += 3;
        }
    return double(sum) / double(count);
}

// Mean difference per channel over the scene below the record button, the toy buttons
// left out (the controls differ between a take and its replay).
inline double sceneDifference(const plat::Image& a, const plat::Image& b) {
    static const std::vector<plat::Rect>& toys = toyButtonFrames();
    return sceneDifference(a, b, 70, 410, [&](int x, int y) {
        return std::any_of(toys.begin(), toys.end(), [&](const plat::Rect& r) {
            return r.contains({x + 0.5, y + 0.5});
        });
    });
}

// Pixels of the sharing screen's progress bar's filled part (the platform's blue).
inline int filledBarPixels(const plat::Image& frame) {
    int count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const plat::Rgba p = frame.rgba(x, y);
            count += p.r < 20 && p.g > 105 && p.g < 140 && p.b > 240;
        }
    return count;
}

// The share sheet's dark panel at the bottom of the phone's screen.
inline bool showsSheet(const plat::Image& frame) {
    const plat::Rgba p = frame.rgba(10, 470);
    return p.r < 10 && p.g < 10 && p.b < 10;
}

// Pixels of the about page's heading colour (a light green) in the heading's place.
inline int headingInk(const plat::Image& shot) {
    int count = 0;
    for (int y = 40; y < 80; ++y)
        for (int x = 40; x < 200; ++x) {
            const plat::Rgba p = shot.rgba(x, y);
            if (std::abs(p.r - 0xb8) < 30 && std::abs(p.g - 0xf0) < 30 && std::abs(p.b - 0x7a) < 30) ++count;
        }
    return count;
}

// One view of a headless run's listing (--views FILE): what one line of it says.
struct ListedView {
    int depth = 0;    // 0 for the window
    std::string kind; // its class
    plat::Rect frame; // in the window's points
    std::string text; // the text it shows (a placeholder too), "" for none
    std::string line; // the line as written, without its indent
    bool shows(const std::string& what) const { return line.find(what) != std::string::npos; }
};
using Listing = std::vector<ListedView>;

// The first quoted text of a listing's line, unescaped.
inline std::string quotedText(const std::string& line) {
    std::string text;
    size_t i = line.find('"');
    if (i == std::string::npos) return text;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            text += line[i] == 'n' ? '\n' : line[i];
        } else {
            text += line[i];
        }
    }
    return text;
}

// The listings of a headless run's views file, each under its frame's index.
class ViewsFile {
  public:
    explicit ViewsFile(const std::string& path) {
        std::istringstream in(readText(path));
        Listing* listing = nullptr;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("frame ", 0) == 0) {
                listing = &listings_[std::stol(line.substr(6))];
                continue;
            }
            if (!listing) continue;
            ListedView view;
            const size_t start = line.find_first_not_of(' ');
            if (start == std::string::npos) continue;
            view.depth = int(start / 2);
            view.line = line.substr(start);
            std::istringstream fields(view.line);
            double x = 0, y = 0, width = 0, height = 0;
            fields >> view.kind >> x >> y >> width >> height;
            view.frame = plat::Rect(x, y, width, height);
            view.text = quotedText(view.line);
            listing->push_back(view);
        }
    }
    // What showed at `seconds` into the run: the listing of that frame, or the last one
    // before it (a frame that changed nothing has none).
    const Listing& at(double seconds) const {
        static const Listing none;
        auto it = listings_.upper_bound(std::lround(seconds * 10));
        return it == listings_.begin() ? none : std::prev(it)->second;
    }
    const std::map<long, Listing>& all() const { return listings_; }

  private:
    std::map<long, Listing> listings_;
};

// The front-most view of `kind` in a listing with the views inside it, that view first;
// empty when none shows.
inline Listing within(const Listing& views, const std::string& kind) {
    for (size_t i = views.size(); i-- > 0;) {
        if (views[i].kind != kind) continue;
        Listing inside{views[i]};
        for (size_t j = i + 1; j < views.size() && views[j].depth > views[i].depth; ++j)
            inside.push_back(views[j]);
        return inside;
    }
    return {};
}

// The texts on show among `views`, in drawing order.
inline std::vector<std::string> textsOf(const Listing& views) {
    std::vector<std::string> texts;
    for (const ListedView& view : views)
        if (!view.text.empty()) texts.push_back(view.text);
    return texts;
}

// Whether `texts` are `expected`, one for one, each beginning with the expected text (what
// follows it is the desktop's own detail).
inline ::testing::AssertionResult beginWith(const std::vector<std::string>& texts,
                                            const std::vector<std::string>& expected) {
    bool alike = texts.size() == expected.size();
    for (size_t i = 0; alike && i < texts.size(); ++i)
        alike = texts[i].rfind(expected[i], 0) == 0;
    if (alike) return ::testing::AssertionSuccess();
    auto joined = [](const std::vector<std::string>& list) {
        std::string all;
        for (const std::string& text : list)
            all += (all.empty() ? "\"" : ", \"") + text + "\"";
        return "[" + all + "]";
    };
    return ::testing::AssertionFailure() << "shows " << joined(texts) << ", not " << joined(expected);
}

// Reads a raw or WAV file of 16-bit samples (a WAV's 44-byte header is skipped).
inline std::vector<int16_t> readSamples(const std::string& path) {
    const std::string bytes = readText(path);
    const size_t skip = bytes.rfind("RIFF", 0) == 0 ? 44 : 0;
    std::vector<int16_t> samples(bytes.size() > skip ? (bytes.size() - skip) / 2 : 0);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + skip, samples.size() * 2);
    return samples;
}

// Where loud samples (above `threshold`) first and last occur; -1 when none do.
struct Loud {
    long first = -1;
    long last = -1;
    int peak = 0;
};
inline Loud loudness(const std::vector<int16_t>& samples, int threshold = 500) {
    Loud loud;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int a = std::abs(int(samples[i]));
        loud.peak = std::max(loud.peak, a);
        if (a <= threshold) continue;
        if (loud.first < 0) loud.first = long(i);
        loud.last = long(i);
    }
    return loud;
}

// Whether `heard` (the loud part of a speaker file) is the chorus repeating `said` (that of
// the microphone file): after the end of the phrase, sped up, loud.
inline void expectChorusOf(const Loud& said, const Loud& heard) {
    ASSERT_GT(heard.first, 0) << "nothing repeated";
    EXPECT_GT(heard.first, said.last + long(0.6 * kRate)) << "the repeat follows the end of the phrase";
    EXPECT_LT(heard.first, said.last + long(1.1 * kRate));
    EXPECT_NEAR(double(heard.last - heard.first), double(said.last - said.first) / 1.15, 0.1 * kRate);
    EXPECT_GE(heard.peak, 20000);
    EXPECT_LE(heard.peak, 25000);
}

// A spoken phrase at 11025 Hz mono with `lead` and `tail` seconds of silence, as WAV and
// as raw samples (what SDL's disk driver reads); the same bytes every time (no dither).
inline std::string makePhrase(const std::string& dir, double lead, double tail, bool raw = false) {
    const std::string spoken = dir + "/spoken.wav", out = dir + (raw ? "/phrase.raw" : "/phrase.wav");
    const std::string command =
        "espeak-ng -s 150 -w '" + spoken + "' 'Hello there, how are you today' && sox '" + spoken +
        "' -D -r 11025 -c 1 -b 16 " + (raw ? "-e signed -t raw " : "") + "'" + out + "' pad " +
        std::to_string(lead) + " " + std::to_string(tail) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot make the phrase: " << command;
    return out;
}

// A copy of the built bundle made of links, in which tests replace or remove files.
inline std::string linkedBundle(const std::string& dir) {
    const std::string copy = dir + "/bundle";
    const std::string command = "mkdir -p '" + copy + "' && cp -as '" + builtBundle() + "/.' '" + copy + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot copy the bundle";
    return copy;
}

} // namespace programtest
