// Saving videos into the desktop's videos folder, checked by ffprobe and by the bytes.
#include "platform/services/PhotoLibrary.h"

#include "tests/platform/services/ServicesTestSupport.h"
#include "tests/support/FifoWait.h"
#include "tests/support/ProgramState.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;
using servicestest::quoted;
using servicestest::readFile;
using servicestest::run;
namespace fs = std::filesystem;

namespace {

std::string video(const std::string& name) {
    return servicestest::videoFolder() + "/" + name;
}

struct Outcome {
    bool called = false;
    std::string path;
    std::string saved; // the copy
    std::optional<PhotoLibraryError> error;
};

// A fresh program whose videos folder is a scratch folder.
struct PhotoLibraryTest : ::testing::Test {
    testenv::ProgramState state;
    std::string videos = testenv::makeScratchDir("myvideos");

    PhotoLibraryTest() { setVideosDirectory(videos); }

    Outcome save(const std::string& path) {
        Outcome outcome;
        saveVideoAtPathToSavedPhotosAlbum(path, [&](const std::string& given, const std::string& saved,
                                                    const std::optional<PhotoLibraryError>& e) {
            EXPECT_TRUE(state.loop().isLoopThread());
            outcome = {true, given, saved, e};
        });
        state.runFor(0.1); // the loop waits for the copy before its clock moves on
        EXPECT_TRUE(outcome.called);
        return outcome;
    }
    std::vector<std::string> album() const {
        std::vector<std::string> names;
        if (fs::exists(videos + "/Jibberloo"))
            for (const auto& entry : fs::directory_iterator(videos + "/Jibberloo"))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST(PhotoLibrary, OnlyVideosOfTheKindsOurExportWritesAreCompatible) {
    testenv::ProgramState state;
    const struct {
        std::string name;
        bool compatible;
    } cases[] = {
        {"take.mp4", true},                  // MPEG-4 part 2 and AAC, as the MP4 export writes
        {"take.avi", true},                  // MJPEG and PCM, as the AVI writer writes
        {"mpeg2.avi", false},                // a video codec we never write
        {"mp2.avi", false},                  // a sound codec we never write
        {"silent.mp4", true},                // no sound is still a video
        {"sound.m4a", false},                // no picture
        {"text.mp4", false},                 // named like one, but no video
        {"missing.mp4", false}, {"", false}, // the folder itself
    };
    for (const auto& c : cases)
        EXPECT_EQ(videoAtPathIsCompatibleWithSavedPhotosAlbum(video(c.name)), c.compatible) << c.name;
}

TEST_F(PhotoLibraryTest, ASavedVideoIsAByteForByteCopyFfprobeReadsAndNeverReplacesAnEarlierOne) {
    for (const std::string name : {"take.mp4", "take.avi"}) {
        const Outcome outcome = save(video(name));
        EXPECT_FALSE(outcome.error) << outcome.error->localizedDescription;
        EXPECT_EQ(outcome.path, video(name));
        const std::string copy = videos + "/Jibberloo/" + name;
        EXPECT_EQ(outcome.saved, copy);
        EXPECT_EQ(readFile(copy), readFile(video(name))) << name;
        EXPECT_EQ(run("ffprobe -v error -show_streams " + quoted(copy)).status, 0) << name;
    }
    // The same names again: new files beside the earlier ones, which stay as they were.
    const std::string earlier = readFile(videos + "/Jibberloo/take.mp4");
    for (const std::string name : {"take 2.mp4", "take 3.mp4"}) {
        const Outcome again = save(video("take.mp4"));
        EXPECT_FALSE(again.error);
        EXPECT_EQ(again.saved, videos + "/Jibberloo/" + name) << "the completion names the new file";
    }
    EXPECT_EQ(album(), (std::vector<std::string>{"take 2.mp4", "take 3.mp4", "take.avi", "take.mp4"}))
        << "no temporary file is left behind either";
    EXPECT_EQ(readFile(videos + "/Jibberloo/take.mp4"), earlier);
    EXPECT_EQ(readFile(videos + "/Jibberloo/take 3.mp4"), earlier);
}

TEST_F(PhotoLibraryTest, FailuresSayWhatWentWrongAndLeaveNothingBehind) {
    // A video that cannot be read: missing, or a FIFO in its place, which must not hold up
    // the copy (nor the run loop that waits for it).
    Outcome outcome = save(video("missing.mp4"));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->localizedDescription, "The video file could not be read.");
    EXPECT_EQ(outcome.saved, "") << "no copy to name";
    const std::string fifo = videos + "/fifo.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        testenv::FifoWatchdog watchdog(fifo);
        outcome = save(fifo);
        EXPECT_FALSE(watchdog.waited()) << "the copy waited on the FIFO";
    }
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->localizedDescription, "The video file could not be read.");
    EXPECT_TRUE(album().empty());

    // A file where the album's folder should be.
    servicestest::writeFile(videos + "/Jibberloo", "in the way");
    outcome = save(video("take.mp4"));
    ASSERT_TRUE(outcome.error);
    EXPECT_NE(outcome.error->localizedDescription.find("is a file, not a folder"), std::string::npos)
        << outcome.error->localizedDescription;
    EXPECT_EQ(readFile(videos + "/Jibberloo"), "in the way");
    fs::remove(videos + "/Jibberloo");

    // No room left for the copy: a file-size limit below the video's size stands in for a
    // full disk (the copy fails part-way, as it would there).
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    outcome = save(video("take.mp4"));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->localizedDescription, "There is not enough free space on the disk.");
    EXPECT_TRUE(album().empty()) << "the part written is removed";
}

// A saved video is the user's to share: as readable as the umask says, like any file the
// user makes, and so is the album folder when it is made.
TEST_F(PhotoLibraryTest, ASavedVideoIsAsReadableAsTheUmaskSays) {
    const auto modeOf = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    const mode_t before = ::umask(0);
    for (const mode_t mask : {022, 077, 002, 0}) {
        SCOPED_TRACE(mask);
        fs::remove_all(videos + "/Jibberloo");
        ::umask(mask);
        const Outcome outcome = save(video("take.mp4"));
        ASSERT_FALSE(outcome.error);
        EXPECT_EQ(modeOf(videos + "/Jibberloo/take.mp4"), 0666u & ~mask);
        EXPECT_EQ(modeOf(videos + "/Jibberloo"), 0777u & ~mask);
    }
    ::umask(before);
}

TEST(PhotoLibrary, TheAlbumLiesInTheFolderTheDesktopNamesForVideosElseInHomeVideos) {
    testenv::ProgramState state;
    const std::string home = testenv::makeScratchDir("home");
    testenv::ScopedEnv homeEnv("HOME", home);
    testenv::ScopedEnv config("XDG_CONFIG_HOME", home + "/.config");
    fs::create_directories(home + "/.config");

    EXPECT_EQ(savedPhotosAlbumDirectory(), home + "/Videos/Jibberloo") << "no user-dirs file";
    servicestest::writeFile(home + "/.config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/\"\n");
    EXPECT_EQ(savedPhotosAlbumDirectory(), home + "/Videos/Jibberloo")
        << "the home folder itself is no videos folder";
    servicestest::writeFile(home + "/.config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    EXPECT_EQ(savedPhotosAlbumDirectory(), home + "/Filme/Jibberloo");

    setVideosDirectory(home + "/elsewhere");
    EXPECT_EQ(savedPhotosAlbumDirectory(), home + "/elsewhere/Jibberloo");
}

namespace {

// A stand-in for xdg-user-dir, first on PATH while it lives: a shell script running `body`.
class FakeUserDir {
  public:
    explicit FakeUserDir(const std::string& body)
        : dir_(testenv::makeScratchDir("xdg-user-dir")),
          path_("PATH", dir_ + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")) {
        servicestest::writeFile(dir_ + "/xdg-user-dir", "#!/bin/sh\n" + body);
        ::chmod((dir_ + "/xdg-user-dir").c_str(), 0755);
    }
    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
    testenv::ScopedEnv path_;
};

} // namespace

// What the program has open (a server connection, font files, a socket pair, a pipe; some
// without close-on-exec) is none of xdg-user-dir's business, nor of what it starts.
TEST(PhotoLibrary, XdgUserDirHoldsNoneOfOurDescriptors) {
    testenv::ProgramState state;
    const std::string home = testenv::makeScratchDir("home");
    testenv::ScopedEnv homeEnv("HOME", home);
    FakeUserDir fake("for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$0.fds\"\necho \"$HOME/Filme\"\n");

    const int file = ::open((home + "/font.ttf").c_str(), O_RDWR | O_CREAT, 0600);
    int pair[2] = {-1, -1};
    int pipeEnds[2] = {-1, -1};
    ASSERT_GE(file, 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(::pipe(pipeEnds), 0);
    EXPECT_EQ(savedPhotosAlbumDirectory(), home + "/Filme/Jibberloo") << "its answer still comes through";

    const std::string seen = readFile(fake.dir() + "/xdg-user-dir.fds");
    EXPECT_NE(seen.find("pipe:["), std::string::npos) << "the answer's own pipe: " << seen;
    for (const int fd : {file, pair[0], pair[1], pipeEnds[0], pipeEnds[1]}) {
        const std::string ours = fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
        EXPECT_EQ(seen.find(ours + "\n"), std::string::npos) << ours << " reached it:\n" << seen;
        ::close(fd);
    }
}

// An xdg-user-dir that does not answer holds up no save: it is stopped and reaped, with
// whatever it started that would hold its answer's pipe and live on, and the video goes
// into the default folder, ~/Videos.
TEST(PhotoLibrary, AnXdgUserDirThatDoesNotAnswerIsStoppedAndHomeVideosUsed) {
    // What the stand-in starts is left to this process when the stand-in ends, to be reaped
    // here and asked how it ended.
    struct Subreaper {
        Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
        ~Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } const subreaper;
    struct Case {
        const char* what;
        const char* body;
    };
    const Case cases[] = {
        {"waits itself", "echo $$ > \"$0.pid\"\nexec sleep 60\n"},
        {"starts a program that holds its output and waits for it",
         "echo $$ > \"$0.pid\"\nsleep 60 &\necho $! > \"$0.started\"\nwait\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::ProgramState state;
        const std::string home = testenv::makeScratchDir("home");
        testenv::ScopedEnv homeEnv("HOME", home);
        FakeUserDir fake(c.body);

        Outcome outcome;
        saveVideoAtPathToSavedPhotosAlbum(video("take.mp4"),
                                          [&](const std::string& path, const std::string& saved,
                                              const std::optional<PhotoLibraryError>& e) {
                                              outcome = {true, path, saved, e};
                                          });
        state.runFor(0.1); // the loop waits for the copy (for a few seconds at most) before its clock goes on
        ASSERT_TRUE(outcome.called) << "the save waited for xdg-user-dir";
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.saved, home + "/Videos/Jibberloo/take.mp4");
        EXPECT_EQ(readFile(home + "/Videos/Jibberloo/take.mp4"), readFile(video("take.mp4")));

        const pid_t child = std::atoi(readFile(fake.dir() + "/xdg-user-dir.pid").c_str());
        ASSERT_GT(child, 0);
        errno = 0;
        EXPECT_EQ(::kill(child, 0), -1) << "xdg-user-dir still runs, or was never reaped";
        EXPECT_EQ(errno, ESRCH);

        if (!fs::exists(fake.dir() + "/xdg-user-dir.started")) continue;
        const pid_t started = std::atoi(readFile(fake.dir() + "/xdg-user-dir.started").c_str());
        ASSERT_GT(started, 0);
        // Killed already, it ends by that signal whatever comes after; living on, by this one.
        ::kill(started, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(started, &status, 0), started);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL) << "what xdg-user-dir started lived on, holding its pipe";
    }
}
