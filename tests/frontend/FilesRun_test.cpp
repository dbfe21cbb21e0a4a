// Whole-program runs over files the user (or anyone) put in place of those the program
// reads back: a settings file it cannot use is reported at the start without a word of its
// content, FIFOs in place of every file it reads from Documents and beside it hold up
// nothing, what is kept is flushed to the disk file by file while frames are not, what a
// killed run left is removed at the next start, an export leaves another running copy's
// work alone, and a quit leaves none of a take's export.
#include "platform/foundation/FolderInUse.h"
#include "tests/frontend/ProgramRun.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FlushTrace.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace programtest;
using testnet::Answer;

namespace {

// Runs the headless program in `dir` until `until` seconds of its time; a run that has not
// ended after two minutes of real time is killed and reported.
Finished runWithin(const std::string& dir, const std::string& until, bool verbose) {
    std::vector<std::string> args = {"--headless",         "--documents",   dir + "/Documents",
                                     "--frames",           dir + "/frames", "--script",
                                     dir + "/script.json", "--until",       until};
    if (verbose) args.push_back("--verbose");
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    const pid_t pid =
        spawn(programPath(), args, out, err, {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config"});
    EXPECT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            Finished finished;
            finished.exited = WIFEXITED(status);
            finished.status = finished.exited ? WEXITSTATUS(status) : WTERMSIG(status);
            finished.out = readText(out);
            finished.err = readText(err);
            return finished;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the run did not end: it waits on something";
    if (pid > 0) ::kill(pid, SIGKILL);
    return wait(pid, out, err);
}

TEST(FilesRun, ASettingsFileWithAParseErrorIsReportedByLineAndNeverQuoted) {
    const std::string dir = testenv::makeScratchDir("bad-settings");
    // A trailing comma after the password's line.
    writeText(dir + "/settings.json", "{\n  \"mail\": {\n    \"user\": \"ann\",\n"
                                      "    \"smtp_url\": \"smtps://s3cret.example:465\",\n  },\n}\n");
    writeText(dir + "/script.json", R"({ "events": [] })");
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "quiet");
        const Finished run = runWithin(dir, "0.5", verbose);
        ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("jibberloo: The settings file \"" + dir +
                               "/settings.json\" is not valid JSON at line 5, column 3; none of its settings "
                               "are used.\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("ann"), std::string::npos) << run.err;
    }
}

TEST(FilesRun, FifosInPlaceOfTheFilesItReadsBackHoldUpNothing) {
    const std::string dir = testenv::makeScratchDir("fifos");
    ASSERT_EQ(::mkdir((dir + "/Documents").c_str(), 0700), 0);
    const std::vector<std::string> fifos = {"Documents/Grid.json",
                                            "Documents/properties.plist",
                                            "Documents/en.news.plist",
                                            "Documents/en.newsSplash.plist",
                                            "Documents/newsSplashImage",
                                            "Documents/kCredentialsFilename",
                                            "Cookies.txt",
                                            "UserDefaults.plist",
                                            "settings.json"};
    for (const std::string& name : fifos)
        ASSERT_EQ(::mkfifo((dir + "/" + name).c_str(), 0600), 0) << name;
    // The grid button, the about button, and a take with its share sheet.
    writeText(dir + "/script.json", R"({ "events": [ { "at": 0.5, "tap": [290, 30] },
                                                  { "at": 1.0, "tap": [230, 30] },
                                                  { "at": 1.5, "tap": [30, 30] },
                                                  { "at": 2.5, "tap": [30, 30] } ] })");
    const Finished run = runWithin(dir, "4", false);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("The settings file \"" + dir + "/settings.json\" is not a regular file"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(dir + "/UserDefaults.plist: cannot read the user defaults"), std::string::npos)
        << run.err;
    EXPECT_TRUE(std::filesystem::exists(frame(dir + "/frames", 40)));
    for (const std::string& name : fifos) {
        struct stat info {};
        EXPECT_EQ(::lstat((dir + "/" + name).c_str(), &info), 0) << name;
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << name << " is left as it is";
    }
}

// Runs the program with the microphone and frames in `dir` under strace; its flushes.
testenv::FlushTrace tracedRun(const std::string& dir, const std::string& until) {
    const std::string trace = dir + "/fsyncs.txt";
    // LeakSanitizer cannot work under a tracer; a sanitized build checks for leaks in every
    // other run.
    const Finished run =
        runWithHomeIn(dir, until, testenv::flushTracer(trace), {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_TRUE(run.exited) << "killed by signal " << run.status;
    EXPECT_EQ(run.status, 0) << run.err;
    return testenv::readFlushTrace(readText(trace));
}

// Frames are made again at every run and every export: what the user keeps (defaults, the
// saved video) is flushed to the disk file by file, with its folder's entry, and a frame is
// not. A run that records a take and saves it, with its own frames written, counts its
// flushes under strace: a handful, where a flush per frame would be hundreds.
TEST(FilesRun, WhatIsKeptIsFlushedFileByFileAndFramesAreNot) {
    if (!testenv::canTraceFlushes()) GTEST_SKIP() << "strace cannot trace here";
    const std::string dir = testenv::makeScratchDir("flushes");
    // The record button twice, "Save to Photos" in the sheet, "OK" on the saved alert.
    writeText(dir + "/script.json", R"({ "events": [ { "at": 0.5, "tap": [30, 30] },
                                                  { "at": 2.5, "tap": [30, 30] },
                                                  { "at": 3.0, "tap": [160, 226] },
                                                  { "at": 4.5, "tap": [160, 255] } ] })");
    const testenv::FlushTrace flushes = tracedRun(dir, "5");
    const std::string video = dir + "/Videos/Jibberloo/AR_Video.mp4";
    ASSERT_TRUE(std::filesystem::exists(video)) << "the take was saved";

    int videoFrames = 0, frames = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/Documents"))
        videoFrames += entry.path().filename().string().rfind("VideoFrame", 0) == 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir + "/frames"))
        ++frames;
    ASSERT_GE(videoFrames, 20);
    ASSERT_GE(frames, 50);
    for (const std::string& path : {dir + "/UserDefaults.plist", video}) {
        EXPECT_TRUE(flushes.flushed(path)) << path << " was not flushed:\n" << flushes.trace;
        const std::string folder = path.substr(0, path.rfind('/'));
        EXPECT_TRUE(flushes.flushed(folder)) << folder << ", where " << path << " was put, was not flushed";
    }
    EXPECT_LT(flushes.count, videoFrames) << videoFrames << " video frames, " << frames << " frames:\n"
                                          << flushes.trace;
}

// What comes from the maker's service (the grid's feed, the news item, its picture, the
// cookie it sets) is kept and flushed to the disk file by file, with its folder's entry.
TEST(FilesRun, WhatTheServiceSentIsFlushedFileByFile) {
    if (!testenv::canTraceFlushes()) GTEST_SKIP() << "strace cannot trace here";
    const std::string dir = testenv::makeScratchDir("service-flushes");
    testnet::TestServer service;
    service.answer("/icons/fizzbuzz.png", Answer::text(solidPng({0, 120, 250, 255}, 57, 57)));
    Answer feed = Answer::json(R"({"friendsList": [{"friendId": "fizzbuzz", "position": 1, "title": "Fizz",
        "storeUrl": "http://store.example/fizz", "iconUrl": ")" +
                               service.url("/icons/fizzbuzz.png") + R"(", "price": 0}]})");
    feed.headers = {{"Set-Cookie", "visit=1; Path=/; Max-Age=86400"}};
    service.answer("/rest/yabblers/v1/iPhone/", feed);
    service.answer("/news/picture.png", Answer::text(solidPng({250, 120, 0, 255}, 120, 60)));
    service.answer("/rest/v1/news/iphone/yabble/en/",
                   Answer::json(R"({"appId": "fizzbuzz", "timestamp": 7, "imageUrl": ")" +
                                service.url("/news/picture.png") +
                                R"(", "title": "Fizz Buzz", "url": "https://store.example/fizz"})"));
    writeText(dir + "/settings.json", R"({"service": {"base_url": ")" + service.url("") + R"("}})");
    // An earlier run read an older news item four days ago: this run checks again.
    std::filesystem::create_directories(dir + "/Documents");
    writeText(dir + "/Documents/en.news.plist", "{}");
    ASSERT_TRUE(testenv::backdate(dir + "/Documents/en.news.plist", 4 * 86400));
    writeText(dir + "/script.json", R"({ "events": [] })");

    const testenv::FlushTrace flushes = tracedRun(dir, "3");
    for (const std::string name :
         {"Documents/Grid.json", "Documents/en.news.plist", "Documents/en.newsSplash.plist",
          "Documents/newsSplashImage", "Cookies.txt", "UserDefaults.plist"}) {
        const std::string path = dir + "/" + name;
        ASSERT_TRUE(std::filesystem::exists(path)) << name << " was not written";
        EXPECT_TRUE(flushes.flushed(path)) << name << " was not flushed:\n" << flushes.trace;
        const std::string folder = path.substr(0, path.rfind('/'));
        EXPECT_TRUE(flushes.flushed(folder)) << folder << ", where " << name << " was put, was not flushed";
    }
}

// A run killed while it replaced a file leaves the file's hidden temporary beside it; the
// next run removes those that have lain for an hour, in each folder it writes, and nothing
// else: not another running copy's young one, not a name the program does not write, not a
// link or a folder, not what a person named alike.
TEST(FilesRun, AKilledRunsTemporariesAreRemovedAtTheNextStartAndNothingElse) {
    const std::string dir = testenv::makeScratchDir("leftovers");
    for (const char* folder : {"/Documents", "/frames"})
        ASSERT_EQ(::mkdir((dir + folder).c_str(), 0700), 0);
    const std::vector<std::string> leftovers = {".UserDefaults.plist.Ab3dE9",
                                                ".Cookies.txt.x7QmZ2",
                                                "Documents/.Grid.json.Qw8rTy",
                                                "Documents/.VideoFrame000.jpg.Lm4nOp",
                                                "Documents/.VideoFrame1234.jpg.Zx9cVb",
                                                "Documents/.en.news.plist.Gh2jKl",
                                                "Documents/.en.newsSplash.plist.Rt5yUi",
                                                "Documents/.newsSplashImage.Po0iUy",
                                                "Documents/.properties.plist.Mn6bVc",
                                                "Documents/.pt-BR.newsSplash.plist.Vb7nMq",
                                                "Documents/.bundleBlood-membrane-iPhone.jpg-320x480.Df3gHj",
                                                "frames/.frame-000003.png.Wq1eRt"};
    const std::vector<std::string> others = {"Documents/.Grid.json.backup",
                                             "Documents/.Grid.json.Backup",
                                             "Documents/.Grid.json.BAK001",
                                             "Documents/.Grid.json.bak001",
                                             "Documents/.Grid.json.12345",
                                             "Documents/.Grid.json.201405",
                                             "Documents/.Grid.json.Ab3dE9x",
                                             "Documents/.notes.txt.Ab3dE9",
                                             "Documents/.my notes.news.plist.Gh2jKl",
                                             "Documents/Grid.json.Ab3dE9",
                                             "Documents/.Grid.json.",
                                             ".Grid.json.Ab3dE9",
                                             "frames/.frame-3.png.Wq1eRt",
                                             "frames/.Grid.json.Ab3dE9",
                                             "Documents/.VideoFrame.jpg.Kk3mN8"};
    const std::string young = "Documents/.Grid.json.Fr3shY";
    const std::string link = ".Cookies.txt.Ln4kS7", folder = "Documents/.VideoFrame001.jpg.Kk3mN8";
    for (const std::vector<std::string>& names : {leftovers, others})
        for (const std::string& name : names) {
            writeText(dir + "/" + name, "whole");
            ASSERT_TRUE(testenv::backdate(dir + "/" + name, 7200)) << name;
        }
    writeText(dir + "/" + young, "being renamed by another run");
    ASSERT_EQ(::symlink((dir + "/" + leftovers[0]).c_str(), (dir + "/" + link).c_str()), 0);
    ASSERT_EQ(::mkdir((dir + "/" + folder).c_str(), 0700), 0);
    for (const std::string& name : {link, folder})
        ASSERT_TRUE(testenv::backdate(dir + "/" + name, 7200, AT_SYMLINK_NOFOLLOW)) << name;
    writeText(dir + "/script.json", R"({ "events": [] })");

    const Finished run = runWithin(dir, "0.5", false);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(dir + "/" + name)) << name << " is left";
    for (const std::vector<std::string>& names : {others, {young, link, folder}})
        for (const std::string& name : names)
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir + "/" + name)))
                << name << " is gone";
}

// A run killed while it exports a take leaves the export's work in Documents/AR: the
// user's voice as a WAVE file, the frames, the sound being made AAC. The next start removes
// it, unless a running copy is at work there (it holds the folder, as the program does
// while it uses it).
TEST(FilesRun, AKilledExportsWorkIsRemovedAtTheNextStartUnlessARunningCopyHoldsIt) {
    const std::string dir = testenv::makeScratchDir("killed-export");
    const std::string work = dir + "/Documents/AR";
    // The record button twice, "Save to Photos" in the sheet; then the run would go on.
    writeText(dir + "/script.json", R"({ "events": [ { "at": 0.5, "tap": [30, 30] },
                                                  { "at": 2.5, "tap": [30, 30] },
                                                  { "at": 3.0, "tap": [160, 226] } ] })");
    const std::string mic = dir + "/mic.wav";
    ASSERT_TRUE(silentMic(mic, 10));
    const pid_t pid = spawn(programPath(),
                            {"--headless", "--documents", dir + "/Documents", "--mic", mic, "--speaker",
                             dir + "/out.wav", "--script", dir + "/script.json", "--until", "600"},
                            dir + "/stdout.txt", dir + "/stderr.txt",
                            {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config"});
    ASSERT_GT(pid, 0);
    // Killed as soon as the voice is in the folder, while the export goes on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(work + "/AR_Audio.wav") && std::chrono::steady_clock::now() < deadline &&
           ::waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGKILL);
    const Finished killed = wait(pid, dir + "/stdout.txt", dir + "/stderr.txt");
    ASSERT_FALSE(killed.exited) << "the run ended before its export: " << killed.err;
    ASSERT_TRUE(std::filesystem::exists(work + "/AR_Audio.wav")) << "the voice was left";

    writeText(dir + "/script.json", R"({ "events": [] })");
    auto start = [&] {
        const Finished run = runWithin(dir, "0.5", false);
        EXPECT_TRUE(run.exited) << "killed by signal " << run.status;
        EXPECT_EQ(run.status, 0) << run.err;
    };
    {
        const auto held = plat::FolderInUse::claim(work);
        ASSERT_TRUE(held);
        start();
        EXPECT_TRUE(std::filesystem::exists(work + "/AR_Audio.wav")) << "a running copy's work went";
    }
    start();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(work)))
        << "the killed export's work is left";
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/Documents"));
}

// Another copy of the program on the same Documents folder is making its video in
// Documents/AR (the test holds the folder, as that copy would): this copy's export leaves
// the folder as it is and says why, and neither the alert's OK nor the quit removes it.
TEST(FilesRun, AnExportLeavesTheFolderAnotherRunningCopyHolds) {
    const std::string dir = testenv::makeScratchDir("export-beside-another");
    const std::string work = dir + "/Documents/AR";
    std::filesystem::create_directories(work);
    writeText(work + "/AR_Audio.wav", "the other copy's voice");
    const auto held = plat::FolderInUse::claim(work);
    ASSERT_TRUE(held);
    // The record button twice, "Save to Photos" in the sheet, "OK" on the failure's alert;
    // the quit.
    writeText(dir + "/script.json", R"({ "events": [ { "at": 0.5, "tap": [30, 30] },
                                                  { "at": 2.5, "tap": [30, 30] },
                                                  { "at": 3.0, "tap": [160, 226] },
                                                  { "at": 4.5, "key": "return" },
                                                  { "at": 5.5, "app": "terminate" } ] })");
    const std::string mic = dir + "/mic.wav";
    ASSERT_TRUE(silentMic(mic, 10));
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    const Finished run =
        wait(spawn(programPath(),
                   {"--headless", "--documents", dir + "/Documents", "--mic", mic, "--views",
                    dir + "/views.txt", "--script", dir + "/script.json", "--until", "7"},
                   out, err, {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config", "LC_ALL=en_US.UTF-8"}),
             out, err);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    const ViewsFile views(dir + "/views.txt");
    const std::vector<std::string> alert = textsOf(within(views.at(4.0), "AlertView"));
    ASSERT_EQ(alert.size(), 3u) << "the title, the message and OK";
    EXPECT_EQ(alert[0], "Video converting failed");
    EXPECT_NE(alert[1].find("\n\nAnother copy of Jibberloo is using " + work +
                            " for its video; close that copy's share sheet, then try again."),
              std::string::npos)
        << alert[1];
    EXPECT_TRUE(within(views.at(5.0), "AlertView").empty()) << "answered";
    EXPECT_EQ(readText(work + "/AR_Audio.wav"), "the other copy's voice");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work), {}), 1) << "nothing of this copy's";
    EXPECT_FALSE(std::filesystem::exists(dir + "/Videos/Jibberloo/AR_Video.mp4"));
}

// A take saved from the share sheet, whose way back keeps the take's work in Documents/AR
// (its voice, video and frame links) for the next choice; the program quits with the sheet
// up and takes that work with it, as the sheet's Close would.
TEST(FilesRun, AQuitWithTheShareSheetUpLeavesNoExportsWork) {
    const std::string dir = testenv::makeScratchDir("quit-with-sheet"), frames = dir + "/frames";
    // The record button twice, "Save to Photos" in the sheet, "OK" on the saved alert,
    // "No Thanks" on the rate question; the quit with the sheet back.
    writeText(dir + "/script.json", R"({ "events": [ { "at": 0.5, "tap": [30, 30] },
                                                  { "at": 2.5, "tap": [30, 30] },
                                                  { "at": 3.0, "tap": [160, 226] },
                                                  { "at": 4.5, "tap": [160, 255] },
                                                  { "at": 5.5, "tap": [92, 269] },
                                                  { "at": 6.5, "app": "terminate" } ] })");
    const Finished run = runWithHomeIn(dir, "8");
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(std::filesystem::is_regular_file(dir + "/Videos/Jibberloo/AR_Video.mp4")) << "exported";
    const auto atQuit = frameAt(frames, 6.4);
    ASSERT_TRUE(atQuit);
    EXPECT_TRUE(showsSheet(*atQuit)) << "the sheet was up";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir + "/Documents/AR")))
        << "the export's work is left";
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/Documents"));
}

} // namespace
