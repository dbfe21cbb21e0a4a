#include "platform/foundation/Settings.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using plat::Settings;

namespace {

using testenv::readFile;

mode_t permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(Settings, MissingFileIsCreatedEmptyAndPrivate) {
    std::string file = testenv::makeScratchDir("config") + "/jibberloo/settings.json";
    Settings settings(file);
    EXPECT_EQ(readFile(file), "{}\n");
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_FALSE(settings.string("analytics.key"));
}

TEST(Settings, ReadsFlatAndNestedKeysAndNarrowsAWideFile) {
    std::string file = testenv::makeScratchDir("config") + "/settings.json";
    std::ofstream(file) << R"({"analytics.account": "UA-1", "analytics": {"key": "s3cret", "port": 8080},
                             "list": [1]})";
    ::chmod(file.c_str(), 0644);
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
    for (const char* name : {"/link.json", "/dangling.json", "/fifo.json", "/folder.json"}) {
        SCOPED_TRACE(name);
        Settings settings(dir + name);
        EXPECT_FALSE(settings.string("analytics.key"));
    }
    EXPECT_EQ(permissions(target), 0644u);
    EXPECT_EQ(readFile(target), R"({"analytics.key": "theirs"})");
    EXPECT_FALSE(std::ifstream(dir + "/nowhere.json").good()); // not created through the link
    EXPECT_EQ(permissions(dir + "/fifo.json"), 0644u);
}

TEST(Settings, EnvironmentWinsOverTheFile) {
    std::string file = testenv::makeScratchDir("config") + "/settings.json";
    std::ofstream(file) << R"({"analytics": {"key": "from-file"}})";
    Settings settings(file);
    EXPECT_EQ(Settings::environmentName("analytics.key"), "JIBBERLOO_ANALYTICS_KEY");
    EXPECT_EQ(Settings::environmentName("mail-host.v2"), "JIBBERLOO_MAIL_HOST_V2");

    ::setenv("JIBBERLOO_ANALYTICS_KEY", "from-env", 1);
    ::setenv("JIBBERLOO_SHARE_HOST", "127.0.0.1", 1);
    EXPECT_EQ(settings.string("analytics.key"), "from-env");
    EXPECT_EQ(settings.string("share.host"), "127.0.0.1");
    ::unsetenv("JIBBERLOO_ANALYTICS_KEY");
    ::unsetenv("JIBBERLOO_SHARE_HOST");
    EXPECT_EQ(settings.string("analytics.key"), "from-file");
}

TEST(Settings, UnparsableFileGivesNoValuesAndIsKept) {
    const std::string cases[] = {R"({"analytics": {"key": "x")", "[\"not an object\"]", "\xff\xfe"};
    for (const auto& content : cases) {
        std::string file = testenv::makeScratchDir("config") + "/settings.json";
        std::ofstream(file) << content;
        Settings settings(file);
        EXPECT_FALSE(settings.string("analytics.key"));
        EXPECT_EQ(readFile(file), content);
    }
}

} // namespace
