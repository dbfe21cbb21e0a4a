#include "frontend/headless/EventScript.h"

#include "frontend/CommandLine.h"
#include "frontend/QuotedText.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/PropertyValue.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sstream>
#include <unistd.h>
#include <variant>

namespace frontend {

namespace {

using Json = plat::PropertyValue;

constexpr double kTapLength = 0.1;         // seconds from touch-down to lift-off
constexpr double kDragLength = 0.5;        // seconds a drag takes unless told
constexpr double kDragMovesPerSecond = 60; // finger positions reported while dragging
constexpr uint64_t kDefaultFinger = 1;
constexpr double kLongestGesture = 60;     // seconds a tap or drag may last
constexpr size_t kMostSteps = 200000;      // what a script may unfold into (about 30 MB)
constexpr size_t kLargestScript = 4 << 20; // bytes

constexpr double kMostNotches = 1000; // a wheel's turn in one event, either way
constexpr double kLatestSpeaker = 60; // seconds a loudspeaker may take to wake

const char* const kActions[] = {"tap",       "drag", "touch", "tilt", "text",
                                "backspace", "key",  "wheel", "app",  "speakerLate"};

class Parser {
  public:
    explicit Parser(const std::string& file) : file_(quotedText(file)) {}

    EventScript parse(const std::string& text) {
        plat::JSONReadError error;
        std::optional<Json> parsed = plat::parseJSON(text, error);
        if (!parsed) {
            // By place only: the parser's message quotes the text, and a script may hold a
            // password to type.
            if (error.kind == plat::JSONReadError::Kind::Syntax)
                throw ScriptError(file_ + ": not valid JSON at " + plat::describeJSONErrorPlace(error));
            // A number JSON cannot hold, or nesting too deep: named by its event and key.
            const auto& path = error.path;
            const std::string* section = path.empty() ? nullptr : std::get_if<std::string>(&path[0]);
            const bool inEvent = section && *section == "events" && path.size() >= 2 &&
                                 std::holds_alternative<size_t>(path[1]);
            if (!inEvent) throw ScriptError(file_ + ": " + error.message);
            index_ = std::get<size_t>(path[1]) + 1;
            const std::string* key = path.size() >= 3 ? std::get_if<std::string>(&path[2]) : nullptr;
            fail(key ? quotedText(*key) + ": " + error.message : error.message);
        }
        const Json& root = *parsed;
        index_ = 0;
        if (!root.isDictionary()) throw ScriptError(file_ + ": expected an object with \"events\"");
        for (const auto& [key, value] : root.asDictionary())
            if (key != "events" && key != "comment")
                throw ScriptError(file_ + ": unknown key " + quotedText(key));
        const Json* events = root.find("events");
        if (!events || !events->isArray()) throw ScriptError(file_ + ": \"events\" must be a list of events");
        for (size_t i = 0; i < events->asArray().size(); ++i) {
            index_ = i + 1;
            parseEvent(events->asArray()[i]);
            if (script_.steps.size() > kMostSteps)
                fail("the script unfolds into more than " + std::to_string(kMostSteps) + " steps");
        }
        std::stable_sort(script_.steps.begin(), script_.steps.end(),
                         [](const ScriptStep& a, const ScriptStep& b) { return a.time < b.time; });
        return std::move(script_);
    }

  private:
    [[noreturn]] void fail(const std::string& problem) const {
        throw ScriptError(file_ + ": event " + std::to_string(index_) + ": " + problem);
    }

    double number(const Json& value, const std::string& what) const {
        const double n = value.isInteger() ? double(value.asInteger())
                         : value.isReal()  ? value.asReal()
                                           : NAN;
        if (!std::isfinite(n)) fail(what + " must be a number");
        return n;
    }

    plat::Point point(const Json& value, const std::string& what) const {
        if (!value.isArray() || value.asArray().size() != 2) fail(what + " must be a point [x, y]");
        return {number(value.asArray()[0], what), number(value.asArray()[1], what)};
    }

    // Any whole number from 0 up, the largest unsigned 64-bit ones included: JSON reads
    // those past the signed range as reals, whole ones at or above 2^63, the largest
    // rounding up to 2^64.
    std::optional<uint64_t> unsignedNumber(const Json& value) const {
        if (value.isInteger()) {
            if (value.asInteger() < 0) return std::nullopt;
            return uint64_t(value.asInteger());
        }
        constexpr double kSignedEnd = 9223372036854775808.0; // 2^63
        if (!value.isReal() || value.asReal() < kSignedEnd || value.asReal() != std::floor(value.asReal()))
            return std::nullopt;
        return value.asReal() >= 2 * kSignedEnd ? UINT64_MAX : uint64_t(value.asReal());
    }

    void parseEvent(const Json& event) {
        if (!event.isDictionary()) fail("must be an object");
        std::string action;
        for (const auto& [key, value] : event.asDictionary()) {
            if (key == "at" || key == "finger" || key == "duration" || key == "comment") continue;
            if (std::find(std::begin(kActions), std::end(kActions), key) == std::end(kActions))
                fail("unknown key " + quotedText(key));
            if (!action.empty())
                fail("has both \"" + action + "\" and \"" + key + "\"; one action per event");
            action = key;
        }
        if (action.empty())
            fail("needs one of tap, drag, touch, tilt, text, backspace, key, wheel, app, speakerLate");
        const Json* at = event.find("at");
        if (!at) fail("needs \"at\" (seconds after the start)");
        const double time = number(*at, "\"at\"");
        if (time < 0) fail("\"at\" must not be negative");
        if (time > kLongestRunSeconds)
            fail("\"at\" must be at most " + std::to_string(int(kLongestRunSeconds)) + " seconds (a day)");

        const bool touches = action == "tap" || action == "drag" || action == "touch";
        uint64_t finger = kDefaultFinger;
        if (const Json* f = event.find("finger")) {
            if (!touches) fail("\"finger\" goes only with tap, drag or touch");
            const std::optional<uint64_t> whole = unsignedNumber(*f);
            if (!whole) fail("\"finger\" must be a whole number >= 0");
            finger = *whole;
        }
        std::optional<double> duration;
        if (const Json* d = event.find("duration")) {
            if (action != "tap" && action != "drag") fail("\"duration\" goes only with tap or drag");
            duration = number(*d, "\"duration\"");
            if (*duration < 0) fail("\"duration\" must not be negative");
            if (*duration > kLongestGesture)
                fail("\"duration\" must be at most " + std::to_string(int(kLongestGesture)) + " seconds");
        }

        const Json& value = *event.find(action);
        if (action == "tap") {
            const plat::Point p = point(value, "\"tap\"");
            addTouch(time, finger, plat::TouchPhase::Began, p);
            addTouch(time + duration.value_or(kTapLength), finger, plat::TouchPhase::Ended, p);
        } else if (action == "drag") {
            addDrag(time, finger, value, duration.value_or(kDragLength));
        } else if (action == "touch") {
            addSingleTouch(time, finger, value);
        } else if (action == "tilt") {
            if (!value.isArray() || value.asArray().size() != 3) fail("\"tilt\" must be [x, y, z] in g");
            ScriptStep step = stepAt(time, ScriptStep::Kind::Tilt);
            for (int i = 0; i < 3; ++i)
                step.tilt[i] = number(value.asArray()[size_t(i)], "\"tilt\"");
            script_.steps.push_back(step);
        } else if (action == "text") {
            if (!value.isString()) fail("\"text\" must be a string");
            addText(time, value.asString());
        } else if (action == "backspace") {
            if (!value.isInteger() || value.asInteger() < 1 || value.asInteger() > 10000)
                fail("\"backspace\" must be a count from 1 to 10000");
            for (int64_t i = 0; i < value.asInteger(); ++i)
                script_.steps.push_back(stepAt(time, ScriptStep::Kind::DeleteBackward));
        } else if (action == "key") {
            static const std::map<std::string, plat::Key> keys = {{"return", plat::Key::Return},
                                                                  {"escape", plat::Key::Escape}};
            const auto it = value.isString() ? keys.find(value.asString()) : keys.end();
            if (it == keys.end()) fail("\"key\" must be return or escape");
            ScriptStep step = stepAt(time, ScriptStep::Kind::Key);
            step.key = it->second;
            script_.steps.push_back(step);
        } else if (action == "wheel") {
            addWheel(time, value);
        } else if (action == "speakerLate") {
            ScriptStep step = stepAt(time, ScriptStep::Kind::SpeakerLate);
            step.lateBy = number(value, "\"speakerLate\"");
            if (step.lateBy <= 0 || step.lateBy > kLatestSpeaker)
                fail("\"speakerLate\" must be seconds above 0, at most " +
                     std::to_string(int(kLatestSpeaker)));
            script_.steps.push_back(step);
        } else {
            static const std::map<std::string, ApplicationEvent> names = {
                {"resignActive", ApplicationEvent::ResignActive},
                {"becomeActive", ApplicationEvent::BecomeActive},
                {"memoryWarning", ApplicationEvent::MemoryWarning},
                {"terminate", ApplicationEvent::Terminate},
            };
            const auto it = value.isString() ? names.find(value.asString()) : names.end();
            if (it == names.end())
                fail("\"app\" must be resignActive, becomeActive, memoryWarning or terminate");
            ScriptStep step = stepAt(time, ScriptStep::Kind::Application);
            step.event = it->second;
            script_.steps.push_back(step);
        }
    }

    static ScriptStep stepAt(double time, ScriptStep::Kind kind) {
        ScriptStep step;
        step.time = time;
        step.kind = kind;
        return step;
    }

    // Typed as a keyboard sends it: each line break is a return key press of its own.
    void addText(double time, const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            ScriptStep step = stepAt(time, ScriptStep::Kind::Text);
            if (end == start) {
                step.text = "\n";
                start = end + 1;
            } else {
                step.text = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
                start = end == std::string::npos ? text.size() : end;
            }
            script_.steps.push_back(step);
        }
    }

    void addTouch(double time, uint64_t finger, plat::TouchPhase phase, plat::Point location) {
        ScriptStep step = stepAt(time, ScriptStep::Kind::Touch);
        step.touch = plat::TouchInput{finger, phase, location};
        script_.steps.push_back(step);
    }

    // Down at the first point, along the path at an even speed, up at the last point.
    void addDrag(double time, uint64_t finger, const Json& value, double duration) {
        if (!value.isArray() || value.asArray().size() < 2)
            fail("\"drag\" must be a list of at least two points");
        std::vector<plat::Point> path;
        for (const Json& p : value.asArray())
            path.push_back(point(p, "each point of \"drag\""));
        std::vector<double> reach{0.0}; // path length up to each point
        for (size_t i = 1; i < path.size(); ++i)
            reach.push_back(reach.back() + std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y));
        auto along = [&](double fraction) {
            const double distance = fraction * reach.back();
            size_t i = 1;
            while (i + 1 < path.size() && reach[i] < distance)
                ++i;
            const double span = reach[i] - reach[i - 1];
            const double t = span > 0 ? (distance - reach[i - 1]) / span : 1.0;
            return plat::Point{path[i - 1].x + (path[i].x - path[i - 1].x) * t,
                               path[i - 1].y + (path[i].y - path[i - 1].y) * t};
        };
        addTouch(time, finger, plat::TouchPhase::Began, path.front());
        const int moves = std::max(1, int(std::ceil(duration * kDragMovesPerSecond)));
        for (int k = 1; k <= moves; ++k)
            addTouch(time + duration * k / moves, finger, plat::TouchPhase::Moved, along(double(k) / moves));
        addTouch(time + duration, finger, plat::TouchPhase::Ended, path.back());
    }

    void addWheel(double time, const Json& value) {
        if (!value.isDictionary()) fail("\"wheel\" must be {\"point\": [x, y], \"down\": notches}");
        for (const auto& [key, v] : value.asDictionary())
            if (key != "point" && key != "down") fail("unknown key " + quotedText(key) + " in \"wheel\"");
        const Json* where = value.find("point");
        const Json* down = value.find("down");
        if (!where || !down) fail("\"wheel\" needs \"point\": [x, y] and \"down\": notches");
        ScriptStep step = stepAt(time, ScriptStep::Kind::Wheel);
        step.point = point(*where, "\"point\"");
        step.notches = number(*down, "\"down\"");
        if (std::abs(step.notches) > kMostNotches)
            fail("\"down\" must be from -" + std::to_string(int(kMostNotches)) + " to " +
                 std::to_string(int(kMostNotches)) + " notches");
        script_.steps.push_back(step);
    }

    void addSingleTouch(double time, uint64_t finger, const Json& value) {
        static const std::map<std::string, plat::TouchPhase> phases = {
            {"began", plat::TouchPhase::Began},
            {"moved", plat::TouchPhase::Moved},
            {"ended", plat::TouchPhase::Ended},
            {"cancelled", plat::TouchPhase::Cancelled},
        };
        if (!value.isDictionary()) fail("\"touch\" must be {\"phase\": ..., \"point\": [x, y]}");
        for (const auto& [key, v] : value.asDictionary())
            if (key != "phase" && key != "point") fail("unknown key " + quotedText(key) + " in \"touch\"");
        const Json* phase = value.find("phase");
        const auto it = phase && phase->isString() ? phases.find(phase->asString()) : phases.end();
        if (it == phases.end()) fail("\"touch\" needs \"phase\": began, moved, ended or cancelled");
        const Json* where = value.find("point");
        if (!where) fail("\"touch\" needs \"point\": [x, y]");
        addTouch(time, finger, it->second, point(*where, "\"point\""));
    }

    std::string file_;
    size_t index_ = 0;
    EventScript script_;
};

} // namespace

EventScript parseEventScript(const std::string& text, const std::string& file) {
    return Parser(file).parse(text);
}

EventScript loadEventScript(const std::string& path) {
    // The user names the file, which may well be a pipe (a shell's process substitution):
    // opened as it is, read with the cap.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ScriptError(quotedText(path) + ": cannot read the script: " + std::strerror(errno));
    std::string text;
    const int error = plat::readOpenFile(fd, kLargestScript, text);
    ::close(fd);
    if (error == EFBIG)
        throw ScriptError(quotedText(path) + ": the script is larger than " +
                          std::to_string(kLargestScript >> 20) + " MiB");
    if (error != 0) throw ScriptError(quotedText(path) + ": cannot read the script: " + std::strerror(error));
    return parseEventScript(text, path);
}

bool playStep(const ScriptStep& step, plat::Application& application) {
    switch (step.kind) {
    case ScriptStep::Kind::Touch:
        application.sendTouches({step.touch});
        break;
    case ScriptStep::Kind::Tilt:
        application.sendAcceleration(step.tilt[0], step.tilt[1], step.tilt[2]);
        break;
    case ScriptStep::Kind::Text:
        // The return key as a desktop's keyboard sends it: an alert answers it first.
        if (step.text == "\n")
            application.pressKey(plat::Key::Return);
        else
            application.insertText(step.text);
        break;
    case ScriptStep::Kind::DeleteBackward:
        application.deleteBackward();
        break;
    case ScriptStep::Kind::Key:
        application.pressKey(step.key);
        break;
    case ScriptStep::Kind::Wheel:
        application.sendWheel(step.point, step.notches);
        break;
    case ScriptStep::Kind::Application:
        switch (step.event) {
        case ApplicationEvent::ResignActive:
            application.resignActive();
            break;
        case ApplicationEvent::BecomeActive:
            application.becomeActive();
            break;
        case ApplicationEvent::MemoryWarning:
            application.receiveMemoryWarning();
            break;
        case ApplicationEvent::Terminate:
            return false; // the front end ends the run, terminating the application
        }
        break;
    case ScriptStep::Kind::SpeakerLate:
        break;
    }
    return true;
}

} // namespace frontend
