/*
 * Checks the shared analytics service end to end. A session started from an account, a key and an
 * event-file path appends one JSON object per event: the loop's time, the event name and any typed
 * arguments. Events after endSession are dropped, and a file that already holds lines is added to
 * rather than replaced. Starting from Settings gives the JSON-lines backend only when account, key
 * and a writable file path are all present; otherwise it gives None with a reason. Neither the
 * account nor the key is ever written to the file or the reason.
 */
#include "platform/foundation/Settings.h"
#include "platform/services/Analytics.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ProgramState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

using plat::Analytics;

namespace {

const std::string kAccount = "jibberloo-desktop";
const std::string kKey = "0123456789abcdefABCDEF0123456789";

using testenv::readFile;

// Each line is parsed as a JSON document of its own, so a line that is not valid JSON makes parse
// throw and the test fails; a missing or empty file gives an empty vector.
std::vector<nlohmann::json> readLines(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// True when stat succeeds, so the path names anything at all, file or folder.
bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

class AnalyticsTest : public ::testing::Test {
  protected:
    // The loop's clock starts at 1000.5, so the first event is stamped 1000.5 and, after
    // runFor(2.0), the second 1002.5.
    testenv::ProgramState loop{{.start = 1000.5}};
    std::string dir = testenv::makeScratchDir("analytics");
    std::string eventFile = dir + "/events.jsonl";
};

TEST_F(AnalyticsTest, EventsWithTypedArgumentsBecomeOneJsonLineEach) {
    Analytics& analytics = Analytics::shared();
    // The file backend is chosen straight from the three values, without a settings file.
    ASSERT_EQ(analytics.startSession(kAccount, kKey, eventFile), Analytics::Backend::JsonLinesFile);
    EXPECT_EQ(analytics.unavailableReason(), "");

    analytics.logEvent("Plain");
    // Advances the program's clock by two seconds, which shows up in the second event's time.
    loop.runFor(2.0);
    // The last argument carries bytes that are not valid UTF-8 in both its name and its value.
    analytics.logEvent("Typed", {{"text", std::string("yes")},
                                 {"count", int64_t{7}},
                                 {"ratio", 0.25},
                                 {"flag", true},
                                 {"bad\xff", std::string("x\xfe")}});
    analytics.endSession();
    // Logged after endSession, so it must not reach the file, which keeps the count at two.
    analytics.logEvent("AfterTheEnd");

    auto lines = readLines(eventFile);
    ASSERT_EQ(lines.size(), 2u);
    // The whole object is compared, so an event without arguments must carry no "args" member at
    // all, not even an empty one.
    EXPECT_EQ(lines[0], (nlohmann::json{{"time", 1000.5}, {"event", "Plain"}}));
    EXPECT_EQ(lines[1]["time"], 1002.5);
    EXPECT_EQ(lines[1]["event"], "Typed");
    const auto& args = lines[1]["args"];
    EXPECT_TRUE(args["text"].is_string());
    EXPECT_TRUE(args["count"].is_number_integer());
    EXPECT_EQ(args["count"], 7);
    EXPECT_TRUE(args["ratio"].is_number_float());
    EXPECT_TRUE(args["flag"].is_boolean());
    // Five members, the malformed one included, show it was kept with its bytes replaced.
    EXPECT_EQ(args.size(), 5u); // text that is not UTF-8 is replaced, not refused

    std::string text = readFile(eventFile);
    EXPECT_EQ(text.find(kKey), std::string::npos);
    EXPECT_EQ(text.find(kAccount), std::string::npos);
}

TEST_F(AnalyticsTest, AFileAlreadyHoldingEventsIsAppendedTo) {
    // The earlier line has no time; the session must leave it as it is and add after it.
    std::ofstream(eventFile) << R"({"event":"Earlier"})"
                             << "\n";
    Analytics::shared().startSession(kAccount, kKey, eventFile);
    Analytics::shared().logEvent("Later");
    auto lines = readLines(eventFile);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "Earlier");
    EXPECT_EQ(lines[1]["event"], "Later");
}

// Each case: the settings file's text, and what the start must give.
struct StartCase {
    const char* label;
    std::string settings;
    Analytics::Backend backend;
    std::string reasonPart;
};

TEST_F(AnalyticsTest, SessionStartFromSettings) {
    // The file setting shared by most cases, written as a dotted key.
    const std::string file = "\"analytics.file\": \"" + eventFile + "\"";
    // The cases use both spellings, dotted keys ("analytics.key") and a nested "analytics" object,
    // and "all set" mixes them. "all set" comes last because it is the only case that creates
    // eventFile, and the exists check below would otherwise fail for every case after it.
    const std::vector<StartCase> cases = {
        {"no account", "{" + file + ", \"analytics.key\": \"" + kKey + "\"}", Analytics::Backend::None,
         "account"},
        {"no key", "{" + file + ", \"analytics.account\": \"a\"}", Analytics::Backend::None,
         "no analytics key"},
        {"short key", "{" + file + ", \"analytics.account\": \"a\", \"analytics.key\": \"abc123\"}",
         Analytics::Backend::None, "32 hexadecimal"},
        {"no file", "{\"analytics\": {\"account\": \"a\", \"key\": \"" + kKey + "\"}}",
         Analytics::Backend::None, "service"},
        {"file in a missing folder",
         "{\"analytics.file\": \"" + dir + "/missing/events.jsonl\", \"analytics.account\": \"a\", " +
             "\"analytics.key\": \"" + kKey + "\"}",
         Analytics::Backend::None, dir + "/missing/events.jsonl"},
        {"all set", "{" + file + ", \"analytics\": {\"account\": \"a\", \"key\": \"" + kKey + "\"}}",
         Analytics::Backend::JsonLinesFile, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string settingsFile = testenv::makeScratchDir("settings") + "/settings.json";
        // The settings file holds exactly this case's text.
        std::ofstream(settingsFile) << c.settings;
        plat::Settings settings(settingsFile);

        Analytics& analytics = Analytics::shared();
        EXPECT_EQ(analytics.startSession(settings), c.backend);
        EXPECT_EQ(analytics.backend(), c.backend);
        std::string reason = analytics.unavailableReason();
        if (c.reasonPart.empty())
            EXPECT_EQ(reason, "");
        else
            EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
        // Whatever the reason says, it never quotes the key.
        EXPECT_EQ(reason.find(kKey), std::string::npos);

        analytics.logEvent("Probe");
        analytics.endSession();
        // With backend None the probe event writes nothing, so the event file exists only after
        // the case that chose the file backend.
        EXPECT_EQ(exists(eventFile), c.backend == Analytics::Backend::JsonLinesFile);
    }
}

} // namespace
