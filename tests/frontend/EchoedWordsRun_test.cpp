// What the program says on its terminal about the words of its command line (options,
// values, paths, the script's file and its own name): each is quoted with its control
// characters escaped, so that no escape sequence in a word can act on the terminal (set
// its title, clear its screen) and no line break can forge a line of the program's.
#include "tests/frontend/ProgramRun.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace programtest;

namespace {

// Sets the terminal's title; clears its screen; a C1 control sequence introducer.
const std::string kTitle = "\x1b]0;owned\x07", kClear = "\x1b[2J",
                  kC1 = "\xc2\x9b"
                        "2J";
const std::string kTitleQuoted = R"(\u001b]0;owned\u0007)", kClearQuoted = R"(\u001b[2J)";

// The first control character of `text` (C0, DEL, or C1 written in UTF-8), as its
// offset, or npos.
size_t firstControl(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7f) return i;
        if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) return i;
    }
    return std::string::npos;
}

TEST(EchoedWordsRun, NoControlCharacterOfAWordReachesTheTerminal) {
    const std::string dir = testenv::makeScratchDir("echoed");
    writeText(dir + "/file", "in the way");
    writeText(dir + "/" + kClear + ".json", "{ not JSON");
    // The program under a name that clears the screen.
    const std::string renamed = dir + "/jib" + kClear;
    std::filesystem::create_symlink(programPath(), renamed);

    const std::vector<std::string> headless{"--headless", "--documents", dir + "/Documents", "--until", "1"};
    auto withHeadless = [&](std::vector<std::string> more) {
        std::vector<std::string> args = headless;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string said; // in standard error, or standard output for the help
    } cases[] = {
        {"an unknown option",
         programPath(),
         {"--x" + kTitle},
         2,
         R"(unknown option "--x)" + kTitleQuoted + "\""},
        {"a line break in an option",
         programPath(),
         {"--x\njibberloo: all is well"},
         2,
         R"(unknown option "--x\njibberloo: all is well")"},
        {"a C1 control in an option", programPath(), {"--x" + kC1}, 2, R"(unknown option "--x\u009b2J")"},
        {"a byte that is no UTF-8", programPath(), {"--x\x9b"}, 2, R"(unknown option "--x\x9b")"},
        {"a value of --until", programPath(), {"--until", kClear}, 2, "not \"" + kClearQuoted + "\""},
        {"a value of --seed", programPath(), {"--seed", "1\r2"}, 2, R"(not "1\r2")"},
        {"the program's name", renamed, {"--bogus"}, 2, "try \"" + dir + "/jib" + kClearQuoted + "\" --help"},
        {"the program's name in its help",
         renamed,
         {"--help"},
         0,
         "Usage: \"" + dir + "/jib" + kClearQuoted + "\""},
        {"a script that is not there", programPath(), withHeadless({"--script", dir + "/gone" + kTitle}), 1,
         "\"" + dir + "/gone" + kTitleQuoted + "\": cannot read the script"},
        {"a script that is not JSON", programPath(), withHeadless({"--script", dir + "/" + kClear + ".json"}),
         1, "\"" + dir + "/" + kClearQuoted + ".json\": not valid JSON"},
        {"a views file in no folder", programPath(),
         withHeadless({"--views", dir + "/gone" + kClear + "/views"}), 1,
         "cannot write the views file \"" + dir + "/gone" + kClearQuoted + "/views\""},
        {"a frames folder under a file", programPath(), withHeadless({"--frames", dir + "/file/" + kClear}),
         1, "cannot create the frames folder \"" + dir + "/file/" + kClearQuoted + "\""},
        {"a Documents folder under a file",
         programPath(),
         {"--headless", "--documents", dir + "/file/" + kTitle, "--until", "1"},
         1,
         "cannot create the Documents folder \"" + dir + "/file/" + kTitleQuoted + "\""},
        // Named by the sound and resource code beneath the front end, their reasons' control
        // characters escaped all the same.
        {"a microphone file that is not there", programPath(),
         withHeadless({"--mic", dir + "/gone" + kTitle}), 1, dir + "/gone" + kTitleQuoted},
        {"a speaker file in no folder", programPath(),
         withHeadless({"--speaker", dir + "/gone" + kClear + "/s.wav"}), 1,
         dir + "/gone" + kClearQuoted + "/s.wav"},
        {"a bundle that is not there", programPath(), withHeadless({"--bundle", dir + "/gone" + kClear}), 1,
         dir + "/gone" + kClearQuoted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Finished run = programtest::run(c.program, c.args, dir);
        ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE((run.err + run.out).find(c.said), std::string::npos) << "said: " << run.err << run.out;
        EXPECT_EQ(firstControl(run.err), std::string::npos) << run.err;
        EXPECT_EQ(firstControl(run.out), std::string::npos) << run.out;
    }
}

} // namespace
