// The headless front end end to end: the program run with a script, its frames read back.
#include "tests/frontend/ProgramRun.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace programtest;

namespace {

std::string frame(const std::string& dir, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", index);
    return dir + name;
}

// Pixels that differ clearly between two images inside a rectangle.
int changedPixels(const plat::Image& a, const plat::Image& b, plat::PixelRect area) {
    int changed = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const plat::Rgba p = a.rgba(x, y), q = b.rgba(x, y);
            changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60;
        }
    return changed;
}

TEST(HeadlessRun, ScriptedTapsDragsTextAndTiltsReachTheRightViews) {
    const std::string dir = testenv::makeScratchDir("run");
    const std::string frames = dir + "/frames";
    writeText(dir + "/script.json", R"({ "events": [
        { "at": 0.2, "tap": [160, 322], "comment": "the button" },
        { "at": 0.5, "tap": [250, 260], "comment": "the background: the square goes there" },
        { "at": 1.0, "drag": [[250, 260], [100, 260]], "duration": 0.5, "comment": "the square, dragged" },
        { "at": 2.0, "tap": [160, 95], "comment": "the text field" },
        { "at": 2.2, "text": "Ann\n" },
        { "at": 3.0, "tilt": [1, 0, 0] },
        { "at": 3.5, "tilt": [0, 0, -1] } ] })");
    const Finished run = programtest::run(programPath(),
                                          {"--headless", "--documents", dir + "/Documents", "--script",
                                           dir + "/script.json", "--frames", frames, "--until", "4"},
                                          dir);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;

    // One frame every 0.1 s from 0 to 4 s inclusive.
    EXPECT_TRUE(std::filesystem::exists(frame(frames, 40)));
    EXPECT_FALSE(std::filesystem::exists(frame(frames, 41)));
    auto at = [&](int index) { return plat::decodeImageFile(frame(frames, index)); };

    const auto start = at(0);
    ASSERT_EQ(start->width(), 320);
    ASSERT_EQ(start->height(), 480);
    EXPECT_TRUE(colourAt(*start, 70, 170, kDemoSquare));
    EXPECT_TRUE(colourAt(*start, 250, 260, kDemoBackground));

    const plat::PixelRect label{20, 40, 280, 30};
    EXPECT_EQ(changedPixels(*at(1), *start, label), 0);
    EXPECT_GT(changedPixels(*at(4), *start, label), 50) << "the button's tap changed the label";

    const auto afterTap = at(10);
    EXPECT_TRUE(colourAt(*afterTap, 250, 260, kDemoSquare)) << "the square went to the tap";
    EXPECT_TRUE(colourAt(*afterTap, 70, 170, kDemoBackground));

    const auto afterDrag = at(19);
    EXPECT_TRUE(colourAt(*afterDrag, 100, 260, kDemoSquare)) << "the square followed the drag";
    EXPECT_TRUE(colourAt(*afterDrag, 200, 260, kDemoBackground));

    EXPECT_GT(changedPixels(*at(28), *afterDrag, label), 50) << "return in the text field greeted";
    EXPECT_GT(changedPixels(*at(28), *afterDrag, {20, 80, 280, 31}), 20) << "the typed name shows";

    // Half a second tipped right at 1 g: five samples of 25 points (four when the last
    // falls after the tilt ends).
    const auto end = at(40);
    EXPECT_TRUE(colourAt(*end, 210, 260, kDemoSquare)) << "the tilt rolled the square right";
    EXPECT_TRUE(colourAt(*end, 140, 260, kDemoBackground));
}

TEST(HeadlessRun, ABadScreenOrScriptStopsTheStartCleanlyAndSaysWhy) {
    const std::string demo = readText(builtBundle() + "/interface/DemoViewController.json");
    ASSERT_NE(demo.find("\"subviews\": ["), std::string::npos);
    auto withImage = [&](const std::string& name) {
        std::string text = demo;
        text.replace(text.find("\"subviews\": ["), 13,
                     "\"subviews\": [ { \"class\": \"ImageView\", \"frame\": [0, 0, 10, 10], \"image\": \"" +
                         name + "\" },");
        return text;
    };
    const struct {
        const char* what;
        std::string interfaceFile;
        const char* imageFile; // written into the bundle when given
        std::string script;
        std::vector<std::string> mentions;
    } cases[] = {
        {"a missing image",
         withImage("missing.png"),
         nullptr,
         "",
         {"DemoViewController.json", "missing.png"}},
        {"a corrupt image",
         withImage("broken.png"),
         "broken.png",
         "",
         {"DemoViewController.json", "broken.png"}},
        {"an interface file cut short",
         demo.substr(0, demo.size() / 2),
         nullptr,
         "",
         {"DemoViewController.json"}},
        {"a script with an unknown action",
         demo,
         nullptr,
         R"({ "events": [ { "at": 1, "pinch": [1, 2] } ] })",
         {"script.json", "event 1", "pinch"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = testenv::makeScratchDir("bad");
        std::filesystem::create_directories(dir + "/bundle/interface");
        writeText(dir + "/bundle/interface/DemoViewController.json", c.interfaceFile);
        if (c.imageFile) writeText(dir + "/bundle/" + c.imageFile, "\x89PNG\r\n\x1a\n but not really");
        std::vector<std::string> args{"--headless",    "--bundle",         dir + "/bundle",
                                      "--documents",   dir + "/Documents", "--frames",
                                      dir + "/frames", "--until",          "1"};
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
