#include "frontend/headless/EventScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using frontend::ApplicationEvent;
using frontend::parseEventScript;
using frontend::ScriptError;
using frontend::ScriptStep;
using plat::TouchPhase;

namespace {

TEST(EventScript, TurnsEachActionIntoTimedSteps) {
    const auto script = parseEventScript(R"({ "comment": "all kinds", "events": [
        { "at": 2.0, "app": "memoryWarning" },
        { "at": 0.5, "tap": [10, 20], "finger": 3 },
        { "at": 1.0, "drag": [[0, 0], [30, 0], [30, 40]], "duration": 0.7 },
        { "at": 2.0, "tilt": [0.5, -0.5, -0.7] },
        { "at": 2.0, "text": "ab\ncd\n" },
        { "at": 2.5, "backspace": 2 },
        { "at": 2.6, "key": "escape" },
        { "at": 2.7, "wheel": { "point": [160, 300], "down": -2.5 } },
        { "at": 3.0, "touch": { "phase": "cancelled", "point": [5, 6] }, "finger": 7, "comment": "lost" },
        { "at": 3.0, "speakerLate": 0.3 }
    ] })",
                                         "s.json");
    const auto& steps = script.steps;
    ASSERT_GE(steps.size(), 2u);
    // The tap: down and up 0.1 s apart, at its point, with its finger.
    EXPECT_EQ(steps[0].kind, ScriptStep::Kind::Touch);
    EXPECT_DOUBLE_EQ(steps[0].time, 0.5);
    EXPECT_EQ(steps[0].touch.phase, TouchPhase::Began);
    EXPECT_EQ(steps[0].touch.finger, 3u);
    EXPECT_EQ(steps[0].touch.location, (plat::Point{10, 20}));
    EXPECT_DOUBLE_EQ(steps[1].time, 0.6);
    EXPECT_EQ(steps[1].touch.phase, TouchPhase::Ended);

    // The drag: down at the start, moves along the path at an even speed (70 points in
    // 0.7 s), up at the end of the path at the end of its time.
    size_t i = 2;
    EXPECT_EQ(steps[i].touch.phase, TouchPhase::Began);
    EXPECT_EQ(steps[i].touch.location, (plat::Point{0, 0}));
    bool passedTheCorner = false;
    double lastTime = steps[i].time;
    for (++i; steps[i].touch.phase == TouchPhase::Moved; ++i) {
        EXPECT_GT(steps[i].time, lastTime);
        lastTime = steps[i].time;
        const double travelled = (steps[i].time - 1.0) / 0.7 * 70.0;
        const plat::Point p = steps[i].touch.location;
        const plat::Point expected =
            travelled <= 30 ? plat::Point{travelled, 0} : plat::Point{30, travelled - 30};
        EXPECT_NEAR(p.x, expected.x, 1e-6);
        EXPECT_NEAR(p.y, expected.y, 1e-6);
        passedTheCorner = passedTheCorner || p.y > 0;
    }
    EXPECT_TRUE(passedTheCorner);
    EXPECT_EQ(steps[i].touch.phase, TouchPhase::Ended);
    EXPECT_DOUBLE_EQ(steps[i].time, 1.7);
    EXPECT_EQ(steps[i].touch.location, (plat::Point{30, 40}));

    // Same time: file order. Text lines and return presses are separate keystrokes.
    ++i;
    EXPECT_EQ(steps[i].kind, ScriptStep::Kind::Application);
    EXPECT_EQ(steps[i].event, ApplicationEvent::MemoryWarning);
    EXPECT_EQ(steps[++i].kind, ScriptStep::Kind::Tilt);
    EXPECT_DOUBLE_EQ(steps[i].tilt[1], -0.5);
    for (const char* text : {"ab", "\n", "cd", "\n"}) {
        EXPECT_EQ(steps[++i].kind, ScriptStep::Kind::Text);
        EXPECT_EQ(steps[i].text, text);
    }
    EXPECT_EQ(steps[++i].kind, ScriptStep::Kind::DeleteBackward);
    EXPECT_EQ(steps[++i].kind, ScriptStep::Kind::DeleteBackward);
    EXPECT_EQ(steps[++i].kind, ScriptStep::Kind::Key);
    EXPECT_EQ(steps[i].key, plat::Key::Escape);
    EXPECT_EQ(steps[++i].kind, ScriptStep::Kind::Wheel);
    EXPECT_EQ(steps[i].point, (plat::Point{160, 300}));
    EXPECT_DOUBLE_EQ(steps[i].notches, -2.5);
    EXPECT_EQ(steps[++i].touch.phase, TouchPhase::Cancelled);
    EXPECT_EQ(steps[i].touch.finger, 7u);
    EXPECT_EQ(steps[++i].kind, ScriptStep::Kind::SpeakerLate);
    EXPECT_DOUBLE_EQ(steps[i].lateBy, 0.3);
    EXPECT_EQ(++i, steps.size());
    EXPECT_DOUBLE_EQ(script.duration(), 3.0);
}

TEST(EventScript, TakesEveryUnsignedFingerAndTheLatestTimes) {
    const auto script = parseEventScript(R"({ "events": [
        { "at": 86400, "tap": [1, 2], "finger": 18446744073709551615, "duration": 60 },
        { "at": 0, "drag": [[0, 0], [9, 9]], "finger": 0, "duration": 60 } ] })",
                                         "big.json");
    EXPECT_EQ(script.steps.back().touch.finger, UINT64_MAX);
    EXPECT_DOUBLE_EQ(script.duration(), 86460);
}

TEST(EventScript, RefusesAScriptThatUnfoldsIntoTooManySteps) {
    std::string text = R"({ "events": [)";
    for (int i = 0; i < 60; ++i)
        text += std::string(i ? "," : "") + R"({ "at": 0, "backspace": 10000 })";
    text += "] }";
    try {
        parseEventScript(text, "many.json");
        ADD_FAILURE() << "accepted";
    } catch (const ScriptError& error) {
        EXPECT_NE(
            std::string(error.what()).find("\"many.json\": event 21: the script unfolds into more than"),
            std::string::npos)
            << error.what();
    }
}

// A script may hold a password to type: a parse error says the file, line and column and
// quotes nothing of the script, whatever the parser read.
TEST(EventScript, AParseErrorSaysWhereAndQuotesNothing) {
    const struct {
        std::string script;
        const char* message;
    } cases[] = {
        {"{ \"events\": [\n  { \"at\": 1, \"text\": \"SuperSecretPassw0rd-not-closed } ] }\n",
         "\"secret.json\": not valid JSON at line 2, column 59"},
        {"{ \"events\": [\n  { \"at\": 1, \"text\": \"SuperSecretPassw0rd-not-closed", // to the end
         "\"secret.json\": not valid JSON at line 2, column 53"},
        {"{ \"events\": [ { \"at\": 1, \"text\": SuperSecretPassw0rd } ] }",
         "\"secret.json\": not valid JSON at line 1, column 34"},
    };
    for (const auto& c : cases) {
        try {
            parseEventScript(c.script, "secret.json");
            ADD_FAILURE() << "accepted " << c.script;
        } catch (const ScriptError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
            EXPECT_EQ(std::string(error.what()).find("SuperSecret"), std::string::npos) << error.what();
        }
    }
}

TEST(EventScript, RefusesBadScriptsNamingTheFileTheEventAndTheKey) {
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {R"({ "events": [ { "at": 1, "tap": [1, 2] } )", "\"bad.json\": not valid JSON"},
        {R"([ { "at": 1, "tap": [1, 2] } ])", "\"bad.json\": expected an object with \"events\""},
        {R"({ "events": [], "speed": 2 })", "\"bad.json\": unknown key \"speed\""},
        {R"({ "events": {} })", "\"bad.json\": \"events\" must be a list"},
        {R"({ "events": [ { "at": 1, "tap": [1, 2] }, { "at": 1, "tapp": [1, 2] } ] })",
         "\"bad.json\": event 2: unknown key \"tapp\""},
        {R"({ "events": [ { "tap": [1, 2] } ] })", "\"bad.json\": event 1: needs \"at\""},
        {R"({ "events": [ { "at": -1, "tap": [1, 2] } ] })", "event 1: \"at\" must not be negative"},
        {R"({ "events": [ { "at": "soon", "tap": [1, 2] } ] })", "event 1: \"at\" must be a number"},
        {R"({ "events": [ { "at": 1 } ] })", "event 1: needs one of"},
        {R"({ "events": [ { "at": 1, "tap": [1, 2], "text": "a" } ] })", "one action per event"},
        {R"({ "events": [ { "at": 1, "tap": [1] } ] })", "\"tap\" must be a point [x, y]"},
        {R"({ "events": [ { "at": 1, "drag": [[1, 2]] } ] })",
         "\"drag\" must be a list of at least two points"},
        {R"({ "events": [ { "at": 1, "tilt": [1, 2] } ] })", "\"tilt\" must be [x, y, z]"},
        {R"({ "events": [ { "at": 1, "text": 5 } ] })", "\"text\" must be a string"},
        {R"({ "events": [ { "at": 1, "backspace": 0 } ] })", "\"backspace\" must be a count"},
        {R"({ "events": [ { "at": 1, "app": "sleep" } ] })", "\"app\" must be resignActive"},
        {R"({ "events": [ { "at": 1, "touch": { "phase": "hover", "point": [1, 2] } } ] })",
         "\"touch\" needs \"phase\""},
        {R"({ "events": [ { "at": 1, "text": "a", "finger": 2 } ] })", "\"finger\" goes only with"},
        {R"({ "events": [ { "at": 1, "tap": [1, 2], "finger": -2 } ] })",
         "\"finger\" must be a whole number"},
        {R"({ "events": [ { "at": 1, "tilt": [0, 0, -1], "duration": 2 } ] })",
         "\"duration\" goes only with"},
        // Numbers that would cost unbounded time or memory, or that JSON cannot hold.
        {R"({ "events": [ { "at": 0, "drag": [[0, 0], [9, 9]], "duration": 1e6 } ] })",
         "\"bad.json\": event 1: \"duration\" must be at most 60 seconds"},
        {R"({ "events": [ { "at": 0, "drag": [[0, 0], [9, 9]], "duration": 1e12 } ] })",
         "\"bad.json\": event 1: \"duration\" must be at most 60 seconds"},
        {R"({ "events": [ { "at": 0, "tap": [1, 2], "duration": 61 } ] })", "\"duration\" must be at most"},
        {R"({ "events": [ { "at": 86401, "tap": [1, 2] } ] })",
         "\"bad.json\": event 1: \"at\" must be at most 86400 seconds"},
        {R"({ "events": [ { "at": 1, "tap": [1, 2] }, { "at": 1e999, "tap": [1, 1] } ] })",
         "\"bad.json\": event 2: \"at\": number overflow parsing '1e999'"},
        {R"({ "events": [ { "at": 1, "tilt": [0, 0, -1e999] } ] })",
         "\"bad.json\": event 1: \"tilt\": number overflow"},
        {R"({ "comment": 1e999, "events": [] })", "\"bad.json\": number overflow"},
        {R"({ "events": [ { "at": 1, "tap": [1, 2], "finger": 1.5 } ] })",
         "\"finger\" must be a whole number"},
        {R"({ "events": [ { "at": 1, "key": "space" } ] })", "event 1: \"key\" must be return or escape"},
        {R"({ "events": [ { "at": 1, "wheel": [1, 2] } ] })", "event 1: \"wheel\" must be {"},
        {R"({ "events": [ { "at": 1, "wheel": { "point": [1, 2] } } ] })", "\"wheel\" needs \"point\""},
        {R"({ "events": [ { "at": 1, "wheel": { "point": [1, 2], "down": 1, "up": 1 } } ] })",
         "unknown key \"up\" in \"wheel\""},
        {R"({ "events": [ { "at": 1, "wheel": { "point": [1, 2], "down": 1e9 } } ] })",
         "\"down\" must be from -1000 to 1000 notches"},
        {R"({ "events": [ { "at": 1, "speakerLate": 0 } ] })",
         "event 1: \"speakerLate\" must be seconds above 0"},
        {R"({ "events": [ { "at": 1, "speakerLate": 61 } ] })",
         "\"speakerLate\" must be seconds above 0, at most 60"},
        {R"({ "events": [ { "at": 1, "speakerLate": "soon" } ] })", "\"speakerLate\" must be a number"},
        // A key is quoted with its control characters escaped as JSON writes them: an
        // escape sequence would otherwise act on the terminal the message is shown on (set
        // its title, clear it), and a NUL would cut the message short. Letters of other
        // scripts stay as they are.
        {R"({ "events": [ { "at": 1, "\u001b]0;owned\u0007\u001b[2J": [1, 2] } ] })",
         R"("bad.json": event 1: unknown key "\u001b]0;owned\u0007\u001b[2J")"},
        {R"({ "events": [ { "at": 1, "ta\u0000p": [1, 2] } ] })",
         R"("bad.json": event 1: unknown key "ta\u0000p")"},
        {R"({ "events": [], "\u009b2J\n\"\\": 1 })", R"("bad.json": unknown key "\u009b2J\n\"\\")"},
        {R"({ "events": [ { "at": 1, "wheel": { "point": [1, 2], "\u007f\t": 1 } } ] })",
         R"("bad.json": event 1: unknown key "\u007f\t" in "wheel")"},
        {R"({ "events": [ { "at": 1, "touch": { "phase": "began", "point": [1, 2], "\r\u0000": 1 } } ] })",
         R"("bad.json": event 1: unknown key "\r\u0000" in "touch")"},
        {R"({ "events": [ { "at": 1, "tap": [1, 2], "\u001bc": 1e999 } ] })",
         R"("bad.json": event 1: "\u001bc": number overflow)"},
        {R"({ "events": [ { "at": 1, "tippen\u00e4": [1, 2] } ] })",
         "\"bad.json\": event 1: unknown key \"tippen\u00e4\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            parseEventScript(c.script, "bad.json");
            ADD_FAILURE() << "accepted";
        } catch (const ScriptError& error) {
            const std::string told = error.what();
            EXPECT_NE(told.find(c.message), std::string::npos) << told;
            EXPECT_TRUE(std::none_of(told.begin(), told.end(), [](char ch) {
                const auto byte = static_cast<unsigned char>(ch);
                return byte < 0x20 || byte == 0x7f;
            })) << told;
        }
    }
}

} // namespace
