/*
 * Checks Settings, which reads one JSON object from a file and answers look-ups by key, with an
 * environment variable overriding each key. A missing file is made as an empty object with mode
 * 0600, and a wider mode is narrowed to 0600. Links, non-files, files over the size cap and files
 * that are not valid JSON are refused. The file is looked at again at each look-up, so edits count
 * at once. An unusable file gives no values and a problem() text that names the file and where it
 * failed but quotes none of its content. whereToAdd and missingText build the texts shown for
 * missing settings.
 */
#include "platform/foundation/Settings.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using plat::Settings;

namespace {

using testenv::readFile;

// Keeps the setuid, setgid and sticky bits as well as the permission bits, so 0600 compares
// exactly. A failed stat is reported, and the zeroed struct then yields 0.
mode_t permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(Settings, MissingFileIsCreatedEmptyAndPrivate) {
    std::string file = testenv::makeScratchDir("config") + "/jibberloo/settings.json";
    // The parent folder does not exist yet, so making Settings must create it as well as the file.
    Settings settings(file);
    EXPECT_EQ(readFile(file), "{}\n");
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_FALSE(settings.string("analytics.key"));
}

TEST(Settings, ReadsFlatAndNestedKeysAndNarrowsAWideFile) {
    std::string file = testenv::makeScratchDir("config") + "/settings.json";
    // A key may be written flat with its dots or reached through nested objects. A number is
    // returned as its text, and an array gives nothing.
    std::ofstream(file) << R"({"analytics.account": "UA-1", "analytics": {"key": "s3cret", "port": 8080},
                             "list": [1]})";
    ::chmod(file.c_str(), 0644);
    // Merely reading the 0644 file narrows it to 0600.
    Settings settings(file);
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_EQ(settings.string("analytics.account"), "UA-1");
    EXPECT_EQ(settings.string("analytics.key"), "s3cret");
    EXPECT_EQ(settings.string("analytics.port"), "8080");
    EXPECT_FALSE(settings.string("list"));
    EXPECT_FALSE(settings.string("analytics.missing"));
}

TEST(Settings, ALinkOrAnythingButAFileIsNeitherReadNorChanged) {
    const std::string dir = testenv::makeScratchDir("config");
    const std::string target = dir + "/someone-elses.json";
    std::ofstream(target) << R"({"analytics.key": "theirs"})";
    ::chmod(target.c_str(), 0644);
    ASSERT_EQ(::symlink(target.c_str(), (dir + "/link.json").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/nowhere.json").c_str(), (dir + "/dangling.json").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo.json").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir + "/folder.json").c_str(), 0755), 0);
    // A link, dangling or not, a FIFO and a folder are each refused, and each gets its own reason
    // in problem(). None is followed, opened for reading or changed.
    const std::pair<const char*, const char*> cases[] = {
        {"/link.json", "is a symbolic link, which is not followed"},
        {"/dangling.json", "is a symbolic link, which is not followed"},
        {"/fifo.json", "is not a regular file"},
        {"/folder.json", "is a folder, not a file"}};
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        Settings settings(dir + name);
        EXPECT_FALSE(settings.string("analytics.key"));
        EXPECT_EQ(settings.problem(),
                  "The settings file \"" + dir + name + "\" " + why + "; none of its settings are used.");
    }
    // The link's target keeps its mode and content, the dangling link's target is never created,
    // and the FIFO keeps 0644.
    EXPECT_EQ(permissions(target), 0644u);
    EXPECT_EQ(readFile(target), R"({"analytics.key": "theirs"})");
    EXPECT_FALSE(std::ifstream(dir + "/nowhere.json").good()); // not created through the link
    EXPECT_EQ(permissions(dir + "/fifo.json"), 0644u);
}

TEST(Settings, EnvironmentWinsOverTheFile) {
    std::string file = testenv::makeScratchDir("config") + "/settings.json";
    std::ofstream(file) << R"({"analytics": {"key": "from-file"}})";
    Settings settings(file);
    // The variable name is a fixed prefix plus the key in upper case, with dots and dashes turned
    // into underscores.
    EXPECT_EQ(Settings::environmentName("analytics.key"), "JIBBERLOO_ANALYTICS_KEY");
    EXPECT_EQ(Settings::environmentName("mail-host.v2"), "JIBBERLOO_MAIL_HOST_V2");

    ::setenv("JIBBERLOO_ANALYTICS_KEY", "from-env", 1);
    ::setenv("JIBBERLOO_SHARE_HOST", "127.0.0.1", 1);
    // The variable is read at each look-up, not at construction. Set after settings was made, it
    // still wins, and a key absent from the file can come from the environment alone.
    EXPECT_EQ(settings.string("analytics.key"), "from-env");
    EXPECT_EQ(settings.string("share.host"), "127.0.0.1");
    ::unsetenv("JIBBERLOO_ANALYTICS_KEY");
    ::unsetenv("JIBBERLOO_SHARE_HOST");
    // Once the variable is unset, the file's value shows again.
    EXPECT_EQ(settings.string("analytics.key"), "from-file");
}

TEST(Settings, UnparsableFileGivesNoValuesAndIsKept) {
    // A cut-off object, an array at the top and bytes that are not UTF-8 all give no values. The
    // file is left as it is rather than replaced with an empty one.
    const std::string cases[] = {R"({"analytics": {"key": "x")", "[\"not an object\"]", "\xff\xfe"};
    for (const auto& content : cases) {
        std::string file = testenv::makeScratchDir("config") + "/settings.json";
        std::ofstream(file) << content;
        Settings settings(file);
        EXPECT_FALSE(settings.string("analytics.key"));
        EXPECT_EQ(readFile(file), content);
    }
}

// What is wrong with the file is said where a missing setting is: by line and column for
// a parse error, and never with a word of the file, which may hold secrets.
TEST(Settings, AnUnusableFileIsReportedByLineWithoutItsContent) {
    struct Case {
        const char* label;
        std::string content;
        std::string problem; // after the file's name
    };
    // The object followed by kLargestFile blanks is just over the cap.
    const std::string filler(Settings::kLargestFile, ' ');
    const Case cases[] = {
        {"trailing comma", "{\n  \"mail\": {\"user\": \"s3cret-ann\",\n    \"from\": \"s3cret@x\",\n  }\n}\n",
         " is not valid JSON at line 4, column 3"},
        {"cut off", "{\"analytics\": {\"key\": \"s3cret-key\"", " is not valid JSON at line 1, column 35"},
        {"a bad literal", "{\"analytics.key\": s3cret}", " is not valid JSON at line 1, column 19"},
        {"a number too large", "{\"s3cret\": 1,\n \"analytics.key\": 1e1000}",
         " is not valid JSON at line 2, column 24"},
        {"not UTF-8", "{\"k\": \"s3cret\xff\"}", " is not valid JSON at line 1, column 14"},
        {"a list", "[\"s3cret\"]", " does not hold one JSON object ({ ... })"},
        {"too large", "{\"analytics.key\": \"s3cret\"}" + filler, " is larger than 1 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string file = testenv::makeScratchDir("config") + "/settings.json";
        std::ofstream(file) << c.content;
        Settings settings(file);
        EXPECT_FALSE(settings.string("analytics.key"));
        EXPECT_FALSE(settings.string("mail.user"));
        EXPECT_EQ(settings.problem(),
                  "The settings file \"" + file + "\"" + c.problem + "; none of its settings are used.");
        // Every case's content holds the word s3cret, so this shows that the message quotes none
        // of it.
        EXPECT_EQ(settings.problem().find("s3cret"), std::string::npos);
        // whereToAdd(1) carries the same reason, folded into parentheses after the file's name.
        EXPECT_EQ(settings.whereToAdd(1), " Set it in the settings file \"" + file + "\" (it" + c.problem +
                                              ", so none of its settings are used).");
        EXPECT_EQ(readFile(file), c.content) << "kept as it is";
        // Mended, it is read again and nothing is wrong any more.
        std::ofstream(file) << R"({"analytics.key": "mended"})";
        // After reload the mended file is used and problem() is empty again.
        settings.reload();
        EXPECT_EQ(settings.string("analytics.key"), "mended");
        EXPECT_EQ(settings.problem(), "");
    }
    // A file just at the cap is read.
    const std::string file = testenv::makeScratchDir("config") + "/settings.json";
    const std::string json = R"({"analytics.key": "big"})";
    // A file padded to exactly kLargestFile bytes is still read, so the cap is inclusive.
    std::ofstream(file) << json << std::string(Settings::kLargestFile - json.size(), '\n');
    EXPECT_EQ(Settings(file).string("analytics.key"), "big");
}

// The file is used as it is when a setting is needed: every way a user or an editor
// changes it counts at the next look-up, with no restart and no reload asked for, and a
// file spoilt meanwhile is told where a setting is missing, as at start.
TEST(Settings, AFileChangedSinceItWasReadIsReadAgainAtTheNextLookUp) {
    const std::string file = testenv::makeScratchDir("config") + "/settings.json";
    std::ofstream(file) << R"({"analytics.key": "first"})";
    Settings settings(file);
    EXPECT_EQ(settings.string("analytics.key"), "first");
    struct Step {
        const char* label;
        std::function<void()> change;
        std::optional<std::string> key;
        std::string fault; // what whereToAdd says of the file, after "it"; "" for nothing
    };
    // Each step changes the file, and the next look-up must see the change with no reload called.
    const Step steps[] = {
        {"written over in place", [&] { std::ofstream(file) << R"({"analytics": {"key": "second"}})"; },
         "second", ""},
        {"replaced by another file, as an editor saves it",
         [&] {
             std::ofstream(file + ".new") << R"({"analytics.key": "third"})";
             // rename puts a different file under the path, so the look-up must follow the path
             // rather than the file first opened.
             ASSERT_EQ(::rename((file + ".new").c_str(), file.c_str()), 0);
         },
         "third", ""},
        {"spoilt", [&] { std::ofstream(file) << R"({"analytics.key": "s3cret",)"; }, std::nullopt,
         " is not valid JSON at line 1, column 28"},
        {"mended", [&] { std::ofstream(file) << R"({"analytics": {"key": "fourth"}})"; }, "fourth", ""},
        {"opened to others", [&] { ASSERT_EQ(::chmod(file.c_str(), 0644), 0); }, "fourth", ""},
        // Only the file's times tell this edit from the last one. The clock the kernel stamps
        // files with moves in ticks of milliseconds, so the edit is dated a second after the
        // file's last change, as a user's edit would be, rather than perhaps within its tick.
        {"a typo mended in place: one letter changed, the size kept",
         [&] {
             struct stat before {};
             ASSERT_EQ(::stat(file.c_str(), &before), 0);
             std::ofstream(file) << R"({"analytics": {"key": "fourTh"}})";
             // Sets both the access and modification times one second after the old modification
             // time, keeping its nanoseconds.
             const timespec later{before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec};
             const timespec times[2] = {later, later};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
             struct stat after {};
             ASSERT_EQ(::stat(file.c_str(), &after), 0);
             ASSERT_EQ(after.st_size, before.st_size);
             ASSERT_EQ(after.st_ino, before.st_ino);
         },
         "fourTh", ""},
        {"moved away", [&] { ASSERT_EQ(::unlink(file.c_str()), 0); }, std::nullopt, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        // An empty optional means no value. For the spoilt file it comes with a fault; for the
        // deleted file it comes with none, since the look-up makes the file again as an empty
        // object.
        EXPECT_EQ(settings.string("analytics.key"), step.key);
        EXPECT_EQ(
            settings.whereToAdd(1),
            " Set it in the settings file \"" + file + "\"" +
                (step.fault.empty() ? "" : " (it" + step.fault + ", so none of its settings are used)") +
                ".");
        EXPECT_EQ(settings.problem().empty(), step.fault.empty());
        // The chmod to 0644 is narrowed back at the look-up, and the deleted file is remade
        // private.
        EXPECT_EQ(permissions(file), 0600u) << "made again or narrowed again";
    }
    EXPECT_EQ(readFile(file), "{}\n") << "made again as at start";
}

// Messages name the file short enough for an alert: the home folder as "~", and only
// when the file lies below it.
TEST(Settings, MessagesNameAFileInTheHomeFolderFromTilde) {
    const std::string home = testenv::makeScratchDir("home");
    testenv::ScopedEnv homeVar("HOME", home);
    struct Case {
        std::string path, shown;
    };
    // A path that only starts with the home folder's text, as homex does, is shown in full,
    // because ~ is used only below a folder boundary. A file outside home is shown as it is.
    const Case cases[] = {
        {home + "/.config/jibberloo/settings.json", "~/.config/jibberloo/settings.json"},
        {home + "x/settings.json", home + "x/settings.json"},
        {testenv::makeScratchDir("elsewhere") + "/settings.json", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Settings settings(c.path);
        EXPECT_EQ(settings.fileForMessages(),
                  "the settings file \"" + (c.shown.empty() ? c.path : c.shown) + "\"");
    }
}

TEST(Settings, MessagesNameEveryMissingSettingAndWhereItGoes) {
    const std::string file = testenv::makeScratchDir("config") + "/settings.json";
    Settings settings(file);
    // The missing file is created empty when settings is made, so there is nothing to report.
    EXPECT_EQ(settings.problem(), "") << "a missing file is no problem";
    // One name takes the singular. Two names are joined by "and". Three or more are separated by
    // commas, with "and" before the last.
    EXPECT_EQ(Settings::missingText({"a.b"}), "the setting \"a.b\" is missing");
    EXPECT_EQ(Settings::missingText({"a", "b"}), "the settings \"a\" and \"b\" are missing");
    EXPECT_EQ(Settings::missingText({"a", "b", "c"}), "the settings \"a\", \"b\" and \"c\" are missing");
    // The count only chooses between "it" and "them".
    EXPECT_EQ(settings.whereToAdd(1), " Set it in the settings file \"" + file + "\".");
    EXPECT_EQ(settings.whereToAdd(3), " Set them in the settings file \"" + file + "\".");
}

} // namespace
