/*
 * Checks the analytics wrappers by starting a session that writes each event as one JSON object
 * per line to a scratch file, then reading the file back. One-time animation events go out only
 * the first time a full name is seen, each carrying a seqID counted from 0. Catalogue events go
 * out on every call under their catalogue names, with an args object when arguments are given. The
 * fixture's ProgramState and file path exist before SetUp starts the session, and a session
 * started without an account chooses no backend, so nothing gets written.
 */
#include "online/ZIZodureduv.h"
#include "tests/support/ProgramState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using nlohmann::json;
namespace events = AnalyticsEvents;

namespace {

// Parses every line as one JSON value; a missing file yields an empty list because the stream then
// reads no lines.
std::vector<json> readLines(const std::string& path) {
    std::vector<json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::parse(line));
    return lines;
}

class ZIZodureduvTest : public ::testing::Test {
  protected:
    // Stops the test unless the session chose the JSON-lines file backend, so sent() reads the
    // file the events actually go to.
    void SetUp() override {
        ASSERT_EQ(plat::Analytics::shared().startSession("account", "00112233445566778899aabbccddeeff", file),
                  plat::Analytics::Backend::JsonLinesFile);
    }
    // Reads the whole file again on each call.
    std::vector<json> sent() const { return readLines(file); }

    testenv::ProgramState state;
    // Ready before SetUp passes it to startSession, since members are initialised before SetUp
    // runs.
    std::string file = testenv::makeScratchDir("zizodureduv") + "/events.jsonl";
};

TEST_F(ZIZodureduvTest, OneTimeEventsAreSentOnceWithConsecutiveNumericSequenceIds) {
    // Five starts of the same animation produce a single AS_blink line.
    for (int i = 0; i < 5; ++i)
        ZIZodureduv::animStartEvent("blink");
    // The finish is a separate one-time name, AF_blink, sent once for two calls.
    ZIZodureduv::animFinishedEvent("blink");
    ZIZodureduv::animFinishedEvent("blink");
    // A new animation name gives its own one-time event.
    ZIZodureduv::animStartEvent("talk");
    ZIZodureduv::logOneTimeEvent("AS_talk"); // the same one-time event by its full name

    auto lines = sent();
    // One line per distinct full name; the logOneTimeEvent call adds none because AS_talk has
    // already been sent.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["event"], "AS_blink");
    EXPECT_EQ(lines[1]["event"], "AF_blink");
    EXPECT_EQ(lines[2]["event"], "AS_talk");
    // Numbered from 0 in each test: the program state forgets what earlier tests sent.
    for (size_t i = 0; i < lines.size(); ++i) {
        // args holds only seqID, equal to the line's position: 0, 1 and 2.
        EXPECT_EQ(lines[i]["args"], (json{{"seqID", int64_t(i)}})) << lines[i].dump();
        // json equality can treat 1 and 1.0 as equal, so the integer type is checked separately.
        EXPECT_TRUE(lines[i]["args"]["seqID"].is_number_integer());
    }
}

TEST(ZIZodureduvState, TheOneTimeEventsOfOneTestAreForgottenByTheNext) {
    // Each round gets its own ProgramState and file, and both must number from 0 and send AS_blink
    // again, so no one-time state outlives its ProgramState.
    for (const char* test : {"first", "second"}) {
        // Labels any failure with the round it happened in.
        SCOPED_TRACE(test);
        testenv::ProgramState state;
        const std::string file = testenv::makeScratchDir("zizodureduv") + "/events.jsonl";
        ASSERT_EQ(plat::Analytics::shared().startSession("account", "00112233445566778899aabbccddeeff", file),
                  plat::Analytics::Backend::JsonLinesFile);
        ZIZodureduv::animStartEvent("blink");
        ZIZodureduv::animStartEvent("blink");
        ZIZodureduv::animFinishedEvent("blink");
        const auto lines = readLines(file);
        // Two starts and one finish give two lines.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]["event"], "AS_blink");
        EXPECT_EQ(lines[0]["args"], (json{{"seqID", 0}}));
        EXPECT_EQ(lines[1]["args"], (json{{"seqID", 1}}));
    }
}

TEST_F(ZIZodureduvTest, CatalogueEventsGoOutUnderTheirNamesEveryTime) {
    // Each case pairs a call with the exact line it must write once the time field is removed.
    struct Case {
        std::function<void()> send;
        json expected; // the line without its time
    };
    // The first two cases are the same event and both must appear, so catalogue events are not
    // deduplicated; arguments become an args object of strings keyed by catalogue names such as
    // appName.
    const std::vector<Case> cases = {
        {[] { ZIZodureduv::event(events::kButtonShowGrid); }, {{"event", "ButtonShowGrid"}}},
        {[] { ZIZodureduv::event(events::kButtonShowGrid); }, {{"event", "ButtonShowGrid"}}},
        {[] { ZIZodureduv::event(events::kButtonCloseGrid); }, {{"event", "ButtonCloseGrid"}}},
        {[] {
             ZIZodureduv::eventWithArgs(events::kGridIcon,
                                        {{events::kAppName, std::string("Mumblets")},
                                         {events::kAppLocation, std::string(events::kInStore)}});
         },
         {{"event", "GridIcon"}, {"args", {{"appName", "Mumblets"}, {"appLocation", "store"}}}}},
        {[] {
             ZIZodureduv::eventWithArgs(events::kGridIcon,
                                        {{events::kAppName, std::string("Jibberloo")},
                                         {events::kAppLocation, std::string(events::kOnDevice)}});
         },
         {{"event", "GridIcon"}, {"args", {{"appName", "Jibberloo"}, {"appLocation", "device"}}}}},
        {[] { ZIZodureduv::event(events::kGridGiftAnApp); }, {{"event", "GridGiftAnApp"}}},
        {[] { ZIZodureduv::event(events::kGridTellAFriendClick); }, {{"event", "GridTellAFriendClick"}}},
        {[] { ZIZodureduv::event(events::kGridTellAFriendEmailSent); },
         {{"event", "GridTellAFriendEmailSent"}}},
        {[] { ZIZodureduv::event(events::kShareVideoViaEmail); }, {{"event", "ShareVideoViaEmail"}}},
        {[] { ZIZodureduv::event(events::kSaveVideoToLibrary); }, {{"event", "SaveVideoToLibrary"}}},
        {[] {
             ZIZodureduv::eventWithArgs(events::kRateApp, {{events::kRate, std::string(events::kYes)}});
         },
         {{"event", "RateApp"}, {"args", {{"rate", "yes"}}}}},
        {[] { ZIZodureduv::event(events::kShareVideoToYoutube); }, {{"event", "ShareVideoToYoutube"}}},
        {[] { ZIZodureduv::event(events::kShareVideoToFacebook); }, {{"event", "ShareVideoToFacebook"}}},
        {[] {
             ZIZodureduv::eventWithArgs(events::kFBLike, {{events::kLike, std::string(events::kNo)}});
         },
         {{"event", "FBLike"}, {"args", {{"like", "no"}}}}},
    };
    // Every call runs first; the file is then read once for all of them.
    for (const auto& c : cases)
        c.send();

    auto lines = sent();
    ASSERT_EQ(lines.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        // time depends on the clock, so it is removed and the rest compared exactly; a line
        // without arguments must have no args key.
        lines[i].erase("time");
        EXPECT_EQ(lines[i], cases[i].expected) << "event " << i;
    }
}

// An empty account makes startSession pick no backend; events of both kinds are then dropped and
// the file has no lines.
TEST(ZIZodureduvWithoutSession, EventsAreDroppedWhenNoAccountIsSet) {
    std::string file = testenv::makeScratchDir("zizodureduv") + "/events.jsonl";
    EXPECT_EQ(plat::Analytics::shared().startSession("", "00112233445566778899aabbccddeeff", file),
              plat::Analytics::Backend::None);
    ZIZodureduv::event(events::kButtonShowGrid);
    ZIZodureduv::animStartEvent("dropped");
    EXPECT_TRUE(readLines(file).empty());
}

} // namespace
