#include "platform/services/URLOpener.h"
#include "platform/services/backends/recording/RecordingURLOpener.h"
#include "platform/services/backends/xdgdirs/UserDirs.h"
#include "platform/services/backends/xdgopen/XdgOpen.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

using plat::url_opener_backends::RecordingURLOpener;
using plat::url_opener_backends::XdgOpen;

namespace {

using testenv::readFile;

// Installs a backend for the test's lifetime.
class Installed {
  public:
    // Only a pointer is handed over, so the backend must be declared before the guard and outlive
    // it, as each test here does.
    explicit Installed(plat::URLOpenerBackend& backend) { plat::installURLOpenerBackend(&backend); }
    // Sets no backend rather than the previous one, so nested guards such as `installed` and
    // `again` both end with nothing installed.
    ~Installed() { plat::installURLOpenerBackend(nullptr); }
};

// Puts `dir` alone on PATH for the test's lifetime.
class PathOf {
  public:
    // setenv with overwrite set to 1 replaces PATH outright; the destructor puts the saved value
    // back the same way.
    explicit PathOf(const std::string& dir) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", dir.c_str(), 1);
    }
    ~PathOf() { ::setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};

TEST(URLOpenerTest, OnlyWellFormedHttpHttpsAndMailtoURLsAreHandedOn) {
    struct Case {
        std::string url;
        // A substring that the reason must contain, so the wording around it may change.
        std::string refusal; // part of the reason; "" when accepted
    };
    const std::vector<Case> cases = {
        {"http://site.example", ""},
        {"https://site.example/path?q=1#top", ""},
        {"HTTPS://Example.COM/", ""},
        {"hTTp://user:pw@127.0.0.1:8080/x", ""},
        {"mailto:someone@site.example?subject=Hello%20there", ""},
        {"MailTo:a@b.c", ""},
        {"https://site.example/a b?q='x';$(id)", ""},
        {"", "empty"},
        {"site.example", "no scheme"},
        {"://site.example", "no scheme"},
        {"1http://site.example", "no scheme"},
        {" http://site.example", "no scheme"},
        {"ht tp://site.example", "no scheme"},
        {"file:///etc/passwd", "\"file\" is not opened"},
        {"javascript:alert(1)", "\"javascript\" is not opened"},
        {"fb://profile/1/info", "\"fb\" is not opened"},
        {"httpx://site.example", "\"httpx\" is not opened"},
        {"http+s://site.example", "\"http+s\" is not opened"},
        {"itms-apps://itunes.apple.com/app/id1", "\"itms-apps\" is not opened"},
        {"http:site.example", "no \"//\""},
        {"https:\\\\site.example", "no \"//\""},
        {"http://", "no host"},
        {"https:///path", "no host"},
        {"http://user.example@:80/", "no host"},
        {"http://site.example\\evil/", "malformed"},
        {"mailto:", "no address"},
        {"http://site.example/\nX-Header: 1", "control character"},
        {"https://site.example/\t", "control character"},
        {"mailto:a@b.c\r", "control character"},
        {std::string("http://site.example/\0x", 22), "control character"},
        {"http://site.example/\x7f", "control character"},
        {"https://site.example/" + std::string(40000, 'a'), "too long"},
    };
    RecordingURLOpener recorder;

    // With no backend installed, every URL is refused with some reason, the well-formed ones
    // included.
    for (const Case& c : cases) {
        EXPECT_FALSE(plat::canOpenURL(c.url)) << c.url << ": nothing is installed";
        const plat::URLOpenResult unopened = plat::openURL(c.url);
        EXPECT_FALSE(unopened.opened) << c.url;
        EXPECT_NE(unopened.reason, "") << c.url;
    }

    Installed installed(recorder);
    std::vector<std::string> accepted;
    for (const Case& c : cases) {
        const plat::URLOpenResult result = plat::openURL(c.url);
        // canOpenURL and openURL must agree with the table for each URL, whether it is accepted or
        // refused.
        EXPECT_EQ(plat::canOpenURL(c.url), c.refusal.empty()) << c.url;
        EXPECT_EQ(bool(result), c.refusal.empty()) << c.url;
        if (c.refusal.empty()) {
            EXPECT_EQ(result.reason, "") << c.url;
            accepted.push_back(c.url);
        } else {
            EXPECT_NE(result.reason.find(c.refusal), std::string::npos) << c.url << " -> " << result.reason;
        }
    }
    // The recorder got exactly the accepted URLs, in table order: a refused URL never reaches the
    // backend.
    EXPECT_EQ(recorder.opened(), accepted);
}

TEST(URLOpenerTest, TheRecorderWritesOneLinePerURLAndReportsAnUnwritableFile) {
    const std::string dir = testenv::makeScratchDir("url-recorder");
    RecordingURLOpener recorder(dir + "/opened.txt");
    Installed installed(recorder);
    // A space is not a refusal, and the URL is recorded exactly as given.
    ASSERT_TRUE(plat::openURL("https://site.example/a b"));
    // A refused URL leaves no line in the file.
    ASSERT_FALSE(plat::openURL("file:///etc/passwd"));
    ASSERT_TRUE(plat::openURL("mailto:a@b.c"));
    EXPECT_EQ(readFile(dir + "/opened.txt"), "https://site.example/a b\nmailto:a@b.c\n");
    struct stat info {};
    ASSERT_EQ(::stat((dir + "/opened.txt").c_str(), &info), 0);
    // The record file is made readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The file's folder does not exist, so the recorder cannot open it: openURL fails with a
    // reason from the backend, and nothing counts as opened.
    RecordingURLOpener nowhere(dir + "/missing/opened.txt");
    Installed again(nowhere);
    const plat::URLOpenResult result = plat::openURL("http://site.example");
    EXPECT_FALSE(result.opened);
    EXPECT_NE(result.reason.find("cannot record"), std::string::npos) << result.reason;
    EXPECT_TRUE(nowhere.opened().empty());
}

// A stand-in for xdg-open that writes its arguments, NUL-terminated, and where its output
// went.
void writeFakeXdgOpen(const std::string& dir) {
    // printf '%s\0' ends each argument with a NUL, so a URL split into several arguments would
    // show. readlink on fd 1 and fd 2 records where stdout and stderr point. The echo lines make
    // output that the backend must send nowhere visible.
    const std::string script = dir + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "printf '%s\\0' \"$@\" > '" << dir << "/args'\n"
                          << "out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
                          << "printf '%s\\n%s\\n' \"$out\" \"$err\" > '" << dir << "/output'\n"
                          << "echo 'this must not be seen'; echo 'nor this' >&2\n";
    ::chmod(script.c_str(), 0755);
}

// The URLs are full of shell syntax; if any shell parsed one, a `touch pwned` would make a file,
// which the checks at the end look for.
TEST(URLOpenerTest, TheDesktopBackendPassesTheURLAsOneUntouchedArgument) {
    const std::string dir = testenv::makeScratchDir("xdg-open");
    writeFakeXdgOpen(dir);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    PathOf path(dir + ":" + oldPath);
    XdgOpen opener;
    Installed installed(opener);

    const std::vector<std::string> urls = {
        "https://site.example/",
        "https://site.example/a b?q='x'&r=\"y\";touch pwned;$(touch pwned)`touch pwned`|cat>pwned",
        "mailto:a@b.c?subject=It's a \"test\" & more; $HOME * ?",
    };
    for (const std::string& url : urls) {
        std::remove((dir + "/args").c_str());
        const plat::URLOpenResult result = plat::openURL(url);
        ASSERT_TRUE(result) << url << ": " << result.reason;
        opener.waitForChildren();
        // Exactly one NUL at the end: the URL arrived as a single argument, byte for byte.
        EXPECT_EQ(readFile(dir + "/args"), url + std::string(1, '\0'));
        // Both stdout and stderr of xdg-open were /dev/null.
        EXPECT_EQ(readFile(dir + "/output"), "/dev/null\n/dev/null\n");
    }
    struct stat info {};
    EXPECT_NE(::stat("pwned", &info), 0);
    EXPECT_NE(::stat((dir + "/pwned").c_str(), &info), 0);
    // Every child was reaped: none is left to wait for.
    errno = 0;
    // With WNOHANG, waitpid(-1) fails with ECHILD only when the process has no children at all, so
    // every xdg-open started here has been reaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Settings may come from JIBBERLOO_* variables, secrets among them: no program we start
// (the URL opener, and the browser or mail program it starts; xdg-user-dir) sees those,
// and each sees the rest as it is.
TEST(URLOpenerTest, ProgramsWeStartNeverSeeOurOwnVariables) {
    const std::string dir = testenv::makeScratchDir("child-env");
    for (const char* program : {"xdg-open", "xdg-user-dir"}) {
        const std::string script = dir + "/" + program;
        std::ofstream(script) << "#!/bin/sh\nenv -0 > '" << dir << "/" << program
                              << ".env'\necho /srv/videos\n";
        ::chmod(script.c_str(), 0755);
    }
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    PathOf path(dir + ":" + oldPath);
    testenv::ScopedEnv credential("JIBBERLOO_VIDEOLINK_CREDENTIAL", "dXNlcjpzZWNyZXQ=");
    testenv::ScopedEnv secret("JIBBERLOO_FACEBOOK_API_SECRET", "fb-secret");
    testenv::ScopedEnv settings("JIBBERLOO_SETTINGS", dir + "/settings.json");
    // JIBBERLOOX lacks the underscore, so it must survive: only the exact "JIBBERLOO_" prefix is
    // withheld.
    testenv::ScopedEnv lookalike("JIBBERLOOX", "kept");
    testenv::ScopedEnv other("JIB_TEST_MARK", "a=b c");

    XdgOpen opener;
    Installed installed(opener);
    ASSERT_TRUE(plat::openURL("https://site.example/"));
    opener.waitForChildren();
    EXPECT_EQ(plat::xdg::userDirectory("VIDEOS", "/home/nobody"), "/srv/videos");

    for (const char* program : {"xdg-open", "xdg-user-dir"}) {
        SCOPED_TRACE(program);
        const std::string seen = readFile(dir + "/" + program + ".env");
        ASSERT_FALSE(seen.empty());
        // find returns npos when no NUL follows the last entry, and min clamps that to the end;
        // start = end + 1 then steps past the NUL or ends the loop.
        for (size_t start = 0; start < seen.size();) {
            const size_t end = std::min(seen.find('\0', start), seen.size());
            const std::string entry = seen.substr(start, end - start);
            // rfind(prefix, 0) is a starts-with test: it returns 0 only when the entry begins with
            // "JIBBERLOO_".
            EXPECT_NE(entry.rfind("JIBBERLOO_", 0), 0u) << entry.substr(0, entry.find('=')) << " reached it";
            start = end + 1;
        }
        EXPECT_EQ(seen.find("fb-secret"), std::string::npos);
        EXPECT_EQ(seen.find("dXNlcjpzZWNyZXQ="), std::string::npos);
        // The trailing NUL makes the whole value count, with its '=' and space intact.
        EXPECT_NE(seen.find(std::string("JIB_TEST_MARK=a=b c") + '\0'), std::string::npos)
            << "the rest goes on";
        EXPECT_NE(seen.find(std::string("JIBBERLOOX=kept") + '\0'), std::string::npos);
        // PATH is passed on with the scratch folder still first.
        EXPECT_NE(seen.find("PATH=" + dir + ":"), std::string::npos);
    }
    // Our own process keeps its settings.
    EXPECT_STREQ(std::getenv("JIBBERLOO_FACEBOOK_API_SECRET"), "fb-secret");
}

TEST(URLOpenerTest, AMissingXdgOpenIsAClearRefusal) {
    const std::string dir = testenv::makeScratchDir("no-xdg-open");
    // The empty scratch folder alone on PATH, so xdg-open cannot be found.
    PathOf path(dir);
    XdgOpen opener;
    Installed installed(opener);
    const plat::URLOpenResult result = plat::openURL("https://site.example/");
    EXPECT_FALSE(result.opened);
    // The reason carries the system's error text for ENOENT.
    EXPECT_EQ(result.reason, "cannot start xdg-open: No such file or directory");
    opener.waitForChildren();
}

// "Is the application of this scheme installed": only schemes with a handler, whatever
// the case of the URL's scheme; malformed URLs never.
TEST(URLOpenerTest, SchemeHandlersComeFromTheRecordersListAndNoBackendKnowsNone) {
    // With no backend installed, every scheme is unknown.
    EXPECT_FALSE(plat::canOpenURLScheme("fizzbuzz://")) << "no backend";
    RecordingURLOpener recorder;
    Installed installed(recorder);
    // Matching ignores case both ways: "FizzBuzz" handles "fizzbuzz" and "FIZZBUZZ". A scheme and
    // a colon are enough, while a missing colon, a leading digit or a space fails the same scheme
    // checks that openURL makes.
    recorder.setHandledSchemes({"FizzBuzz"});
    struct Case {
        std::string url;
        bool handled;
    };
    for (const Case& c : std::vector<Case>{{"fizzbuzz://", true},
                                           {"FIZZBUZZ://open", true},
                                           {"fizzbuzz:", true},
                                           {"other://", false},
                                           {"fizzbuzz", false},
                                           {"://fizzbuzz", false},
                                           {"1fizzbuzz://", false},
                                           {"fizz buzz://", false},
                                           {"", false}})
        EXPECT_EQ(plat::canOpenURLScheme(c.url), c.handled) << c.url;
    // canOpenURLScheme only asks and never hands anything to the backend.
    EXPECT_TRUE(recorder.opened().empty()) << "asking opens nothing";
}

// The desktop answers from its MIME associations: a .desktop entry that handles the
// scheme and is its default counts, an unknown scheme does not.
TEST(URLOpenerTest, TheDesktopBackendFindsTheDefaultHandlerOfAScheme) {
    const std::string dir = testenv::makeScratchDir("xdg-schemes");
    std::filesystem::create_directories(dir + "/data/applications");
    std::filesystem::create_directories(dir + "/config");
    std::ofstream(dir + "/data/applications/jibtest-friend.desktop")
        << "[Desktop Entry]\nType=Application\nName=Friend\nExec=true %u\n"
           "MimeType=x-scheme-handler/jibtestfriend;\n";
    std::ofstream(dir + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/jibtestfriend=jibtest-friend.desktop\n";
    testenv::ScopedEnv data("XDG_DATA_HOME", dir + "/data");
    // XDG_DATA_DIRS and XDG_CONFIG_DIRS point at a folder that does not exist, so only the scratch
    // entries are seen and system-wide associations cannot answer.
    testenv::ScopedEnv dataDirs("XDG_DATA_DIRS", dir + "/none");
    testenv::ScopedEnv config("XDG_CONFIG_HOME", dir + "/config");
    testenv::ScopedEnv configDirs("XDG_CONFIG_DIRS", dir + "/none");
    XdgOpen opener;
    Installed installed(opener);
    EXPECT_TRUE(plat::canOpenURLScheme("jibtestfriend://"));
    // The scheme's case does not matter here either.
    EXPECT_TRUE(plat::canOpenURLScheme("JibTestFriend://x"));
    EXPECT_FALSE(plat::canOpenURLScheme("jibtestnobody://"));
}

// The desktop's own xdg-open, as scripts/install-deps installs it (without the packages it
// recommends), hands each link to the application the desktop names for its scheme: here
// a handler that writes down what it was given.
TEST(URLOpenerTest, TheDesktopsXdgOpenHandsALinkToTheApplicationForItsScheme) {
    const std::string dir = testenv::makeScratchDir("xdg-open-real");
    std::filesystem::create_directories(dir + "/data/applications");
    std::filesystem::create_directories(dir + "/config");
    const std::string handler = dir + "/handler";
    // The handler appends with >>, so both URLs build up in the file in the order they were handed
    // over.
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\0' \"$@\" >> '" << dir << "/handed'\n";
    ::chmod(handler.c_str(), 0755);
    std::ofstream(dir + "/data/applications/jibtest-handler.desktop")
        << "[Desktop Entry]\nType=Application\nName=Handler\nExec=" << handler
        << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;\n";
    std::ofstream(dir + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=jibtest-handler.desktop\n"
           "x-scheme-handler/mailto=jibtest-handler.desktop\n";
    testenv::ScopedEnv data("XDG_DATA_HOME", dir + "/data");
    testenv::ScopedEnv dataDirs("XDG_DATA_DIRS", dir + "/none");
    testenv::ScopedEnv config("XDG_CONFIG_HOME", dir + "/config");
    testenv::ScopedEnv configDirs("XDG_CONFIG_DIRS", dir + "/none");
    // A desktop xdg-open knows no more of than its display's name (it asks no display: the
    // name is never reached) and no session bus.
    testenv::ScopedEnv display("DISPLAY", ":jibtest-none");
    testenv::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    testenv::ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::nullopt);
    testenv::ScopedEnv session("DESKTOP_SESSION", std::nullopt);
    // The bus address names a socket that is never made, so no session bus can be reached.
    testenv::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/no-bus");
    testenv::ScopedEnv browser("BROWSER", std::nullopt);
    XdgOpen opener;
    Installed installed(opener);

    const std::vector<std::string> urls = {"https://site.example/page?a=1&b=two%20words",
                                           "mailto:ann@site.example?subject=Hello%20there"};
    std::string expected;
    for (const std::string& url : urls) {
        const plat::URLOpenResult result = plat::openURL(url);
        ASSERT_TRUE(result) << url << ": " << result.reason;
        // Waits for xdg-open before the next URL is opened.
        opener.waitForChildren();
        expected += url + std::string(1, '\0');
    }
    // Each URL arrived as one argument and unchanged, %20 included, with none lost or doubled.
    EXPECT_EQ(readFile(dir + "/handed"), expected);
}

} // namespace
