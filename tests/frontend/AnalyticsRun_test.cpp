// The analytics service end to end: the program's own events, sent while a scripted
// headless run plays, reach an HTTP server on loopback; a service that fails changes
// nothing the user sees or hears.
#include "tests/frontend/ProgramRun.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace programtest;
using testnet::Answer;

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";

struct Outcome {
    std::string speakerFile;
    std::string speaker;
    std::map<std::string, std::string> frames; // by file name
};

// One run of the same script, phrase and seed, with the analytics settings `settings`.
Outcome runWith(const std::string& name, const std::string& phrase, const std::string& script,
                const std::vector<std::string>& settings) {
    const std::string dir = testenv::makeScratchDir("analytics-" + name);
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    const Finished run = wait(spawn(programPath(),
                                    {"--headless", "--documents", dir + "/Documents", "--mic", phrase,
                                     "--speaker", dir + "/speaker.wav", "--frames", dir + "/frames",
                                     "--script", script, "--seed", "3", "--until", "6"},
                                    out, err, settings),
                              out, err);
    Outcome outcome;
    EXPECT_TRUE(run.exited && run.status == 0) << name << ": " << run.status << " " << run.err;
    outcome.speakerFile = dir + "/speaker.wav";
    outcome.speaker = readText(outcome.speakerFile);
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/frames"))
        outcome.frames[entry.path().filename().string()] = readText(entry.path().string());
    return outcome;
}

TEST(AnalyticsRun, TheEventsOfAScriptedRunArriveInOrderAndAFailingServiceChangesNothing) {
    testnet::NetTestScope scope;
    const std::string dir = testenv::makeScratchDir("analytics-run");
    const std::string phrase = makePhrase(dir, 0.5, 3.5), script = dir + "/script.json";
    // A phrase to repeat, a donut to eat and a tap: the characters run through many animations.
    writeText(script, scriptJson({tap(0.3, middleOf(toyButtonFrames().at(0))), tap(4.5, {160, 240})}));
    const std::vector<std::string> account = {"JIBBERLOO_ANALYTICS_ACCOUNT=jibberloo-test",
                                              "JIBBERLOO_ANALYTICS_KEY=" + kKey};
    auto with = [&](const std::string& name, const std::string& value) {
        std::vector<std::string> settings = account;
        settings.push_back(name + "=" + value);
        return settings;
    };

    testnet::TestServer service;
    service.answer("/events", Answer::json("{}"));
    testnet::TestServer failing;
    failing.answer("/events", Answer::text("down for maintenance", 503));
    testnet::RefusedPort refused;

    const std::string eventFile = dir + "/events.jsonl";
    const Outcome written = runWith("file", phrase, script, with("JIBBERLOO_ANALYTICS_FILE", eventFile));
    const Outcome sent =
        runWith("service", phrase, script, with("JIBBERLOO_ANALYTICS_ENDPOINT", service.url("/events")));

    // The service got what the event file got: the same events, in the same order, with
    // the same arguments at the same moments of the run; the one-time events numbered
    // 0, 1, 2, ... as they came.
    std::vector<nlohmann::json> expected;
    {
        std::ifstream in(eventFile);
        for (std::string line; std::getline(in, line);)
            expected.push_back(nlohmann::json::parse(line));
    }
    std::vector<nlohmann::json> arrived;
    for (const testnet::Received& r : service.received()) {
        EXPECT_EQ(r.header("Authorization"), "Bearer " + kKey);
        EXPECT_EQ(r.query.find(kKey), std::string::npos);
        const nlohmann::json body = nlohmann::json::parse(r.body);
        for (const auto& event : body["events"])
            arrived.push_back(event);
    }
    ASSERT_GE(expected.size(), 5u) << "the run sends the animations' first starts and finishes";
    ASSERT_EQ(arrived.size(), expected.size());
    // Each run's clock starts at the time it starts: times count from the first event.
    for (auto* events : {&arrived, &expected}) {
        const double start = events->front()["time"];
        for (auto& event : *events)
            event["time"] = std::round((double(event["time"]) - start) * 1000) / 1000;
    }
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(arrived[i].dump(), expected[i].dump()) << i;
    int seqID = 0;
    for (const auto& event : arrived) {
        const std::string name = event["event"];
        if (name.rfind("AS_", 0) == 0 || name.rfind("AF_", 0) == 0) {
            EXPECT_EQ(event["args"]["seqID"], seqID++) << name;
        }
    }
    EXPECT_GE(seqID, 5);

    // With the service down, refusing, or not set up, the run looks and sounds the same.
    const std::vector<std::pair<std::string, std::vector<std::string>>> others = {
        {"failing", with("JIBBERLOO_ANALYTICS_ENDPOINT", failing.url("/events"))},
        {"refused", with("JIBBERLOO_ANALYTICS_ENDPOINT", refused.url("/events"))},
        {"none", {}},
    };
    EXPECT_GT(loudness(readSamples(written.speakerFile)).first, 0) << "the phrase was repeated";
    EXPECT_TRUE(sent.speaker == written.speaker) << "the service run sounds the same";
    EXPECT_TRUE(sent.frames == written.frames) << "and looks the same";
    for (const auto& [name, settings] : others) {
        SCOPED_TRACE(name);
        const Outcome outcome = runWith(name, phrase, script, settings);
        ASSERT_GE(outcome.frames.size(), 60u);
        EXPECT_TRUE(outcome.speaker == written.speaker);
        EXPECT_TRUE(outcome.frames == written.frames);
    }
    EXPECT_GE(failing.count("/events"), 1u) << "the failing service was tried";
}

} // namespace
