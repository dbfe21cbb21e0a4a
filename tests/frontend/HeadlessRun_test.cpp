// The headless front end end to end: the program run on a spoken phrase, its speaker file
// and frames read back; bad input stopping it cleanly.
#include "tests/frontend/ProgramRun.h"
#include "tests/support/SilentBus.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace programtest;

namespace {

TEST(HeadlessRun, TheToyRepeatsAPhraseIntoTheSpeakerFile) {
    const std::string dir = testenv::makeScratchDir("run");
    const std::string phrase = makePhrase(dir, 1.0, 4.0), speaker = dir + "/out.wav";
    writeText(dir + "/script.json", R"({ "events": [ { "at": 0.5, "app": "memoryWarning" } ] })");
    const Finished run =
        programtest::run(programPath(),
                         {"--headless", "--documents", dir + "/Documents", "--mic", phrase, "--speaker",
                          speaker, "--script", dir + "/script.json", "--seed", "1", "--until", "10"},
                         dir);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;

    // The speaker holds the whole run: silence while the phrase is said, then the chorus.
    const std::vector<int16_t> said = readSamples(phrase), heard = readSamples(speaker);
    EXPECT_NEAR(double(heard.size()) / kRate, 10.0, 0.05);
    expectChorusOf(loudness(said), loudness(heard));
}

// Where a running program's file descriptor points.
std::string descriptorTarget(pid_t pid, int fd) {
    std::error_code error;
    const auto target =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
    return error ? "(" + error.message() + ")" : target.string();
}

// The writing end of the script pipe `path` once the program `pid` reads it (blocking); -1
// when the program ends first.
int openScriptPipe(const std::string& path, pid_t pid) {
    for (;;) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, 0);
            return fd;
        }
        int status = 0; // no reader yet: ENXIO
        if (waitpid(pid, &status, WNOHANG) == pid) return -1;
        usleep(10000);
    }
}

TEST(HeadlessRun, ANormalRunWritesNothingToTheConsoleAndVerboseKeepsIt) {
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "a normal run");
        const std::string dir = std::filesystem::canonical(testenv::makeScratchDir("console")).string();
        const std::string phrase = makePhrase(dir, 1.0, 4.0), speaker = dir + "/out.wav";
        // The script comes through a pipe, so the run waits for it once it has started up,
        // its console set as it stays for the run.
        const std::string script = dir + "/script.json";
        ASSERT_EQ(mkfifo(script.c_str(), 0600), 0);
        std::vector<std::string> args{"--headless", "--documents", dir + "/Documents", "--mic", phrase,
                                      "--speaker",  speaker,       "--script",         script,  "--until",
                                      "8"};
        if (verbose) args.push_back("--verbose");
        const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
        const pid_t pid = spawn(programPath(), args, out, err);
        ASSERT_GT(pid, 0);
        const int fd = openScriptPipe(script, pid);
        if (fd < 0) FAIL() << "the program ended before its script";
        const std::string stdoutTarget = descriptorTarget(pid, STDOUT_FILENO);
        const std::string stderrTarget = descriptorTarget(pid, STDERR_FILENO);
        const std::string events = R"({ "events": [ { "at": 0.5, "app": "memoryWarning" },
                                                   { "at": 0.7, "tap": [160, 240] } ] })";
        EXPECT_EQ(write(fd, events.data(), events.size()), ssize_t(events.size()));
        close(fd);
        const Finished run = wait(pid, out, err);
        ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        if (verbose) {
            EXPECT_EQ(stdoutTarget, out) << "the console is kept";
            EXPECT_EQ(stderrTarget, err);
        } else {
            EXPECT_NE(stdoutTarget, out) << "the console is let go";
            EXPECT_NE(stderrTarget, err);
        }
        EXPECT_GT(loudness(readSamples(speaker)).first, 0) << "the phrase was repeated all the same";
    }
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

// The views listing says what shows, by class, place, text and bundle picture, frames or
// not; a listing that cannot be written stops the run.
TEST(HeadlessRun, TheViewsFileListsWhatShowsAndOneThatCannotBeWrittenStopsTheRun) {
    const std::string dir = testenv::makeScratchDir("views"), views = dir + "/views.txt";
    writeText(dir + "/script.json",
              R"({ "events": [ { "at": 0.5, "tap": [230, 30], "comment": "about" } ] })");
    const std::vector<std::string> args{
        "--headless", "--documents",        dir + "/Documents", "--mic", makePhrase(dir, 1.0, 0.0),
        "--script",   dir + "/script.json", "--until",          "1.5"};
    std::vector<std::string> listed = args;
    listed.insert(listed.end(), {"--views", views});
    const Finished run = programtest::run(programPath(), listed, dir);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    const ViewsFile file(views);
    ASSERT_FALSE(file.all().empty());
    EXPECT_EQ(file.all().begin()->first, 0) << "the first listing is the start's";
    const auto line = [](const Listing& listing, const std::string& what) -> std::string {
        for (const ListedView& view : listing)
            if (view.shows(what)) return view.line;
        return "";
    };
    EXPECT_EQ(line(file.at(0.0), "RecButton"), "Button 0 0 60 60 \"\" background=RecButton1.png");
    EXPECT_EQ(line(file.at(0.0), "aboutBack.png"), "") << "no about page before the tap";
    EXPECT_EQ(line(file.at(1.5), "aboutBack.png"), "ImageView 0 0 320 480 image=aboutBack.png");

    std::filesystem::create_directories(dir + "/folder");
    listed = args;
    listed.insert(listed.end(), {"--views", dir + "/folder"});
    const Finished refused = programtest::run(programPath(), listed, dir);
    ASSERT_TRUE(refused.exited) << "killed by signal " << refused.status;
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot write the views file \"" + dir + "/folder\""), std::string::npos)
        << refused.err;
}

TEST(HeadlessRun, FramesShowTheDonutSplitThePillAndTheNeedle) {
    const std::string dir = testenv::makeScratchDir("toys"), frames = dir + "/frames";
    // A microphone that hears nothing: the characters keep to the toys.
    const std::string silence = dir + "/silence.wav";
    ASSERT_TRUE(silentMic(silence, 1));
    // The toy buttons' middles: donut, pill, needle.
    const std::vector<plat::Rect>& toys = toyButtonFrames();
    writeText(dir + "/script.json",
              scriptJson({tap(0.3, middleOf(toys.at(0))), tap(4.0, middleOf(toys.at(1))),
                          tap(4.4, middleOf(toys.at(2)))}));
    // Seed 4 keeps the two characters, and the three after the split, apart.
    const Finished run =
        programtest::run(programPath(),
                         {"--headless", "--documents", dir + "/Documents", "--frames", frames, "--mic",
                          silence, "--script", dir + "/script.json", "--seed", "4", "--until", "5.5"},
                         dir);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    // The frame at `seconds`, the toy buttons painted over.
    auto at = [&](double seconds) -> plat::ImageRef {
        const std::string path = frame(frames, int(std::lround(seconds * 10)));
        plat::ImageRef image = plat::decodeImageFile(path);
        if (!image) {
            ADD_FAILURE() << "no frame " << path;
            return nullptr;
        }
        return std::make_shared<const plat::Image>(withoutToyButtons(*image));
    };
    constexpr int kWidth = 320, kSceneHeight = 410; // the scene the characters move in

    const auto before = at(0.2);
    ASSERT_TRUE(before);
    const std::vector<Blob> two = characterBlobs(*before, 0, 0, kWidth, kSceneHeight);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(colourPatch(*before, 0, 0, kWidth, kSceneHeight, pillBlue).count, 0) << "no pill yet";
    EXPECT_EQ(colourPatch(*before, 0, 0, kWidth, kSceneHeight, serumPurple).count, 0) << "no needle yet";

    // The donut's eater has split: three characters of one size.
    const auto split = at(4.0);
    ASSERT_TRUE(split);
    const std::vector<Blob> three = characterBlobs(*split, 0, 0, kWidth, kSceneHeight);
    EXPECT_EQ(three.size(), 3u);
    for (const Blob& b : three)
        EXPECT_NEAR(b.size, two[0].size, two[0].size / 4) << "one character at " << b.x << ", " << b.y;
    EXPECT_EQ(colourPatch(*split, 0, 0, kWidth, kSceneHeight, pillBlue).count, 0);

    // The pill: its blue half, one small round patch in the scene.
    const auto pill = at(4.1);
    ASSERT_TRUE(pill);
    const Patch blue = colourPatch(*pill, 0, 0, kWidth, kSceneHeight, pillBlue);
    EXPECT_GT(blue.count, 300);
    EXPECT_LE(blue.width(), 50);
    EXPECT_LE(blue.height(), 50);
    EXPECT_GE(blue.width(), 20);
    EXPECT_GE(blue.height(), 20);

    // The needle's overlay: the syringe and its purple serum spreading over the scene.
    EXPECT_EQ(colourPatch(*at(4.4), 0, 0, kWidth, kSceneHeight, serumPurple).count, 0);
    for (const double t : {5.0, 5.5}) {
        SCOPED_TRACE(t);
        const auto needle = at(t);
        ASSERT_TRUE(needle);
        const Patch serum = colourPatch(*needle, 0, 0, kWidth, kSceneHeight, serumPurple);
        EXPECT_GT(serum.count, 800);
        EXPECT_GT(serum.width(), 60) << "more than a speck";
    }
}

// The keyring is asked once, at the start and beside it, so that no login or mail later
// waits for a session bus that does not answer: here one that takes the connection and
// never says a word, asked while the run waits for its script, and not again in a run that
// logs in nowhere.
TEST(HeadlessRun, TheKeyringIsAskedOnceAtTheStartBesideTheRun) {
    const std::string dir = testenv::makeScratchDir("keyring");
    testenv::SilentBus bus(dir);
    const std::string script = dir + "/script.json", out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    ASSERT_EQ(mkfifo(script.c_str(), 0600), 0);
    const pid_t pid = spawn(
        programPath(), {"--headless", "--documents", dir + "/Documents", "--script", script, "--until", "2"},
        out, err, {"DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "JIBBERLOO_CREDENTIAL_STORE="});
    ASSERT_GT(pid, 0);
    const int fd = openScriptPipe(script, pid);
    // A limit against a probe that never comes, not a measurement.
    for (int i = 0; i < 2000 && bus.connections() == 0; ++i)
        usleep(10000);
    EXPECT_EQ(bus.connections(), 1) << "asked before the run goes on";
    const std::string events = R"({ "events": [] })";
    if (fd >= 0) {
        EXPECT_EQ(write(fd, events.data(), events.size()), ssize_t(events.size()));
        close(fd);
    }
    const Finished run = wait(pid, out, err);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(bus.connections(), 1);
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

// A Documents folder the program cannot use stops a headless run at its start with the
// system's reason and the folder: one that cannot be made (a file is in the way), one that
// cannot be written (read-only: through its permissions, or for root, whom they do not
// bind, mounted read-only in a mount namespace of the run's own).
TEST(HeadlessRun, ADocumentsFolderThatCannotBeMadeOrWrittenStopsTheRunAndSaysWhy) {
    const std::string dir = testenv::makeScratchDir("documents");
    writeText(dir + "/file", "in the way");
    const std::string blocked = dir + "/file/Documents";
    const std::vector<std::string> args{"--headless", "--frames", dir + "/frames",
                                        "--until",    "1",        "--documents"};
    std::vector<std::string> made = args;
    made.push_back(blocked);
    const Finished notMade = programtest::run(programPath(), made, dir);
    ASSERT_TRUE(notMade.exited) << "killed by signal " << notMade.status;
    EXPECT_EQ(notMade.status, 1);
    EXPECT_EQ(notMade.err,
              "jibberloo: cannot create the Documents folder \"" + blocked + "\": Not a directory\n");

    const std::string documents = dir + "/Documents";
    std::filesystem::create_directories(documents);
    std::vector<std::string> written = args;
    written.push_back(documents);
    std::string program = programPath();
    std::string reason = "Permission denied";
    if (::geteuid() == 0) {
        program = "unshare";
        reason = "Read-only file system";
        written.insert(written.begin(),
                       {"-m", "sh", "-c",
                        "mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" \"$1\" "
                        "|| exit 99; shift; exec \"$@\"",
                        "sh", documents, programPath()});
    } else {
        ::chmod(documents.c_str(), 0555);
    }
    const Finished notWritten = programtest::run(program, written, dir);
    ::chmod(documents.c_str(), 0755);
    // A container or a chroot may give root no mount namespace (unshare fails before the
    // program starts) or no read-only bind mount (99).
    if (notWritten.exited && (notWritten.status == 99 || notWritten.err.rfind("unshare:", 0) == 0))
        GTEST_SKIP() << "no read-only mount: " << notWritten.err;
    ASSERT_TRUE(notWritten.exited) << "killed by signal " << notWritten.status;
    EXPECT_EQ(notWritten.status, 1);
    EXPECT_EQ(notWritten.err,
              "jibberloo: cannot write in the Documents folder \"" + documents + "\": " + reason + "\n");
    EXPECT_FALSE(std::filesystem::exists(frame(dir + "/frames", 0))) << "the run did not start";
    EXPECT_TRUE(std::filesystem::is_empty(documents));
}

TEST(HeadlessRun, ACorruptDefaultsFileIsSaidAndMovedAsideAndTheToyStillRuns) {
    const std::string dir = testenv::makeScratchDir("defaults");
    std::string deep = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>";
    for (int i = 0; i < 200000; ++i)
        deep += "<array>";
    writeText(dir + "/UserDefaults.plist", deep);
    const Finished run = programtest::run(programPath(),
                                          {"--headless", "--bundle", builtBundle(), "--documents",
                                           dir + "/Documents", "--frames", dir + "/frames", "--until", "0.5"},
                                          dir);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("jibberloo: " + dir + "/UserDefaults.plist: nested deeper"), std::string::npos)
        << run.err;
    EXPECT_EQ(readText(dir + "/UserDefaults.plist.corrupt"), deep);
    EXPECT_TRUE(std::filesystem::exists(frame(dir + "/frames", 0)));
}

} // namespace
