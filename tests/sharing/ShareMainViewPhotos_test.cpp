// Saving the take's video from the sharing screen into a videos folder of the test's, and
// where each ending leads.
#include "platform/services/PhotoLibrary.h"
#include "tests/platform/services/ServicesTestSupport.h"
#include "tests/sharing/ShareFlowFixture.h"
#include "tests/support/ScopedEnv.h"

#include <filesystem>
#include <optional>

using servicestest::quoted;
using servicestest::readFile;
using servicestest::run;
namespace fs = std::filesystem;

namespace {

struct PhotosTest : sharetest::ShareFlowTest {
    // Declared before the constructor body runs, so the folder exists by the time it is passed to
    // setVideosDirectory and every save in the test lands under it.
    std::string videos = testenv::makeScratchDir("myvideos");
    PhotosTest() { plat::setVideosDirectory(videos); }
    static std::string video(const std::string& name) { return servicestest::videoFolder() + "/" + name; }
    // Counts the entries in the album folder. It gives 0 when the folder is missing or is not a
    // folder, so a failed save that made nothing counts as empty.
    size_t albumSize() const {
        const fs::path album = videos + "/Jibberloo";
        return fs::is_directory(album) ? size_t(std::distance(fs::directory_iterator(album), {})) : 0;
    }
};

} // namespace

TEST_F(PhotosTest, ASavedVideoIsByteIdenticalFfprobeReadsItAndTheAlertSaysWhereItIs) {
    // The alert names the copy, on a line of its own and with the home folder as "~": a
    // desktop has no Photos to look in. A name taken already gets a number.
    const std::string home = fs::path(videos).parent_path().string();
    // The alert's path for the case with HOME set, where home is the videos folder's parent. For a
    // videos folder "/s/myvideos", home is "/s" and this is "~/myvideos/Jibberloo/".
    const std::string inHome = "~/" + fs::path(videos).filename().string() + "/Jibberloo/";
    // The cases run in order and share one album. The third saves "take.mp4" again, so it relies
    // on the first having left that name taken, and expects "take 2.mp4".
    const struct {
        std::string name;
        std::string saved; // the copy's name
        std::optional<std::string> home;
        std::string shown; // where the alert says it is
        bool asked;        // the rate question follows alert 15
    } cases[] = {
        {"take.mp4", "take.mp4", std::nullopt, videos + "/Jibberloo/take.mp4", true},
        {"take.avi", "take.avi", std::nullopt, videos + "/Jibberloo/take.avi", false},
        {"take.mp4", "take 2.mp4", home, inHome + "take 2.mp4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        // HOME is set only for the case that gives one, and is put back when the optional is
        // destroyed at the end of the iteration.
        std::optional<testenv::ScopedEnv> homeSet;
        if (c.home) homeSet.emplace("HOME", c.home);
        // Reset so that each case can check that its own ending opens exactly one sheet.
        delegate.sheets = 0;
        auto screen = open(ShareMainView::kSaveToPhotos, video(c.name));
        ui.loop.runFor(0.1); // the loop waits for the copy
        plat::AlertView* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->tag(), 15);
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), "Your video was saved to Photos.\n" + c.shown);
        EXPECT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        const std::string copy = videos + "/Jibberloo/" + c.saved;
        // The copy must match the source byte for byte, and ffprobe must read it with exit status
        // 0.
        EXPECT_EQ(readFile(copy), readFile(video(c.name)));
        EXPECT_EQ(run("ffprobe -v error -show_streams " + quoted(copy)).status, 0);

        alert->dismissWithClickedButtonIndex(0, false);
        // Only the first save is followed by the rate question. After its "No Thanks", the
        // question stays away for 16 hours of loop time, and these cases advance the loop by only
        // 0.1 seconds each.
        if (c.asked) {
            ASSERT_NE(shownAlert(), nullptr);
            EXPECT_EQ(shownAlert()->tag(), 12);
            EXPECT_TRUE(onShow(*screen)) << "the screen waits for the answer";
            shownAlert()->dismissWithClickedButtonIndex(0, false); // "No Thanks"
        }
        EXPECT_EQ(shownAlert(), nullptr);
        // Every ending, whether through the rate question or not, leads to one sheet and takes the
        // screen off show.
        EXPECT_EQ(delegate.sheets, 1);
        EXPECT_FALSE(onShow(*screen));
    }
    // Events accumulate over the whole loop: one save per case, plus the single rate answer after
    // the first.
    EXPECT_EQ(events(), (std::vector<std::string>{"SaveVideoToLibrary", "RateApp rate=no",
                                                  "SaveVideoToLibrary", "SaveVideoToLibrary"}));
}

TEST_F(PhotosTest, AnIncompatibleOrUnsavableVideoGivesAlert14WithTheReasonThenTheSheet) {
    struct Case {
        const char* label;
        std::string video;
        bool blockAlbum; // a file where the album's folder goes
        std::string message;
    } cases[] = {
        {"named like a video", video("text.mp4"), false,
         "Converted video is not compatible with photos album!"},
        {"a codec we never write", video("mpeg2.avi"), false,
         "Converted video is not compatible with photos album!"},
        {"the album cannot be made", video("take.mp4"), true, "is a file, not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        delegate.sheets = 0;
        // A plain file at the album's path makes creating the album folder fail. That gives the
        // third reason.
        if (c.blockAlbum) servicestest::writeFile(videos + "/Jibberloo", "in the way");
        auto screen = open(ShareMainView::kSaveToPhotos, c.video);
        ui.loop.runFor(0.1);
        plat::AlertView* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->tag(), 14);
        EXPECT_EQ(alert->title(), "Cannot save to Photos.");
        // Only the reason is required to appear somewhere in the message; the rest of the text is
        // not fixed.
        EXPECT_NE(alert->message().find(c.message), std::string::npos) << alert->message();
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        alert->dismissWithClickedButtonIndex(0, false);
        EXPECT_EQ(delegate.sheets, 1);
        EXPECT_FALSE(onShow(*screen));
        // The failed save must leave the blocking file's content as it was. Removing it keeps it
        // out of the next case and out of albumSize.
        if (c.blockAlbum) {
            EXPECT_EQ(readFile(videos + "/Jibberloo"), "in the way");
            fs::remove(videos + "/Jibberloo");
        }
    }
    // No case leaves a copy in the album, and no save or rate answer is logged: alert 14 is not
    // followed by the rate question.
    EXPECT_EQ(albumSize(), 0u);
    EXPECT_TRUE(events().empty());
}
