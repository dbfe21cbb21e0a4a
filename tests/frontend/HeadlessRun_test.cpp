// The headless front end end to end: the program run on a spoken phrase, its speaker file
// and frames read back; bad input stopping it cleanly.
#include "tests/frontend/ProgramRun.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace programtest;

namespace {

constexpr double kRate = 11025.0;

std::string frame(const std::string& dir, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", index);
    return dir + name;
}

TEST(HeadlessRun, TheToyRepeatsAPhraseIntoTheSpeakerFile) {
    const std::string dir = testenv::makeScratchDir("run");
    const std::string phrase = makePhrase(dir, 1.0, 4.0), speaker = dir + "/out.wav";
    writeText(dir + "/script.json", R"({ "events": [ { "at": 0.5, "app": "memoryWarning" } ] })");
    const Finished run =
        programtest::run(programPath(),
                         {"--headless", "--documents", dir + "/Documents", "--mic", phrase, "--speaker",
                          speaker, "--script", dir + "/script.json", "--until", "10"},
                         dir);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;

    // The speaker holds the whole run: silence while the phrase is said, then the chorus.
    const std::vector<int16_t> said = readSamples(phrase), heard = readSamples(speaker);
    EXPECT_NEAR(double(heard.size()) / kRate, 10.0, 0.05);
    const Loud in = loudness(said), out = loudness(heard);
    ASSERT_GT(out.first, 0) << "nothing repeated";
    EXPECT_GT(out.first, in.last + long(0.6 * kRate)) << "the repeat follows the end of the phrase";
    EXPECT_LT(out.first, in.last + long(1.1 * kRate));
    EXPECT_NEAR(double(out.last - out.first), double(in.last - in.first) / 1.15, 0.1 * kRate);
    EXPECT_GE(out.peak, 20000);
    EXPECT_LE(out.peak, 25000);
}

TEST(HeadlessRun, FramesShowTheBackgroundAndTwoCharactersOnPhoneAndTablet) {
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        const std::string dir = testenv::makeScratchDir("frames"), frames = dir + "/frames";
        // Seed 2 places the two characters apart on both screens.
        std::vector<std::string> args{"--headless",
                                      "--documents",
                                      dir + "/Documents",
                                      "--frames",
                                      frames,
                                      "--mic",
                                      makePhrase(dir, 1.0, 0.0),
                                      "--seed",
                                      "2",
                                      "--until",
                                      "1"};
        if (tablet) args.push_back("--tablet");
        const Finished run = programtest::run(programPath(), args, dir);
        ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(std::filesystem::exists(frame(frames, 10)));
        EXPECT_FALSE(std::filesystem::exists(frame(frames, 11)));
        const auto shown = plat::decodeImageFile(frame(frames, 10));
        ASSERT_EQ(shown->width(), tablet ? 768 : 320);
        ASSERT_EQ(shown->height(), tablet ? 1024 : 480);
        EXPECT_EQ(greenBlobs(*shown, 0, 0, shown->width(), shown->height(), tablet ? 4 : 2), 2);
        EXPECT_GT(redShare(*shown, 0, 0, shown->width(), shown->height()), 0.4) << "the red background";
    }
}

TEST(HeadlessRun, BadInputStopsTheStartCleanlyAndSaysWhy) {
    const std::string main = readText(builtBundle() + "/interface/JibberlooViewController.json");
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = main;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* what;
        std::optional<std::string> interfaceFile; // none: removed
        std::vector<std::string> removed;         // bundle files taken away
        const char* brokenFile;                   // a bundle file replaced by garbage
        bool brokenMicrophone;
        std::string script;
        std::vector<std::string> mentions;
    } cases[] = {
        {"no interface file", std::nullopt, {}, nullptr, false, "", {"JibberlooViewController.json"}},
        {"an interface file cut short",
         main.substr(0, main.size() / 2),
         {},
         nullptr,
         false,
         "",
         {"JibberlooViewController.json"}},
        {"an interface file naming an outlet the screen does not have",
         replaced("\"outlet\": \"lblStatus\"", "\"outlet\": \"lblStatusText\""),
         {},
         nullptr,
         false,
         "",
         {"JibberlooViewController.json", "lblStatusText"}},
        {"a button image missing",
         main,
         {"gumb-donut-60.png"},
         nullptr,
         false,
         "",
         {"JibberlooViewController.json", "gumb-donut-60.png"}},
        {"a corrupt button image", main, {}, "gumb-pill-60.png", false, "", {"gumb-pill-60.png"}},
        {"the background image missing",
         replaced("\"image\": \"Blood-membrane-iPhone.jpg\"", "\"hidden\": true"),
         {"Blood-membrane-iPhone.jpg"},
         nullptr,
         false,
         "",
         {"Blood-membrane-iPhone.jpg"}},
        {"a corrupt microphone file", main, {}, nullptr, true, "", {"phrase.wav"}},
        {"a script with an unknown action",
         main,
         {},
         nullptr,
         false,
         R"({ "events": [ { "at": 1, "pinch": [1, 2] } ] })",
         {"script.json", "event 1", "pinch"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = testenv::makeScratchDir("bad");
        const std::string bundle = linkedBundle(dir);
        const std::string interface = bundle + "/interface/JibberlooViewController.json";
        std::filesystem::remove(interface);
        if (c.interfaceFile) writeText(interface, *c.interfaceFile);
        for (const auto& name : c.removed)
            std::filesystem::remove(bundle + "/" + name);
        if (c.brokenFile) {
            std::filesystem::remove(bundle + "/" + c.brokenFile);
            writeText(bundle + "/" + c.brokenFile, "\x89PNG\r\n\x1a\n but not really");
        }
        std::vector<std::string> args{"--headless",    "--bundle",         bundle,
                                      "--documents",   dir + "/Documents", "--frames",
                                      dir + "/frames", "--until",          "1"};
        if (c.brokenMicrophone) {
            writeText(dir + "/phrase.wav", "RIFF but not really a sound");
            args.insert(args.end(), {"--mic", dir + "/phrase.wav"});
        }
        if (!c.script.empty()) {
            writeText(dir + "/script.json", c.script);
            args.insert(args.end(), {"--script", dir + "/script.json"});
        }
        // Without --verbose: the console is discarded, the reason still shows.
        const Finished run = programtest::run(programPath(), args, dir);
        ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
        EXPECT_EQ(run.status, 1);
        for (const auto& word : c.mentions)
            EXPECT_NE(run.err.find(word), std::string::npos) << "stderr: " << run.err;
        EXPECT_EQ(run.err.rfind("jibberloo: ", 0), 0u) << run.err;
        EXPECT_FALSE(std::filesystem::exists(frame(dir + "/frames", 0)));
    }
}

} // namespace
