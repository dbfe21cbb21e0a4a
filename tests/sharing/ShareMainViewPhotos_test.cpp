// Saving the take's video from the sharing screen into a videos folder of the test's.
#include "platform/services/PhotoLibrary.h"
#include "tests/platform/services/ServicesTestSupport.h"
#include "tests/sharing/ShareFlowFixture.h"

#include <filesystem>

using servicestest::quoted;
using servicestest::readFile;
using servicestest::run;
namespace fs = std::filesystem;

namespace {

struct PhotosTest : sharetest::ShareFlowTest {
    std::string videos = testenv::makeScratchDir("myvideos");
    PhotosTest() { plat::setVideosDirectory(videos); }
    std::string video(const std::string& name) const { return servicestest::videoFolder() + "/" + name; }
    size_t albumSize() const {
        const fs::path album = videos + "/Jibberloo";
        return fs::is_directory(album) ? size_t(std::distance(fs::directory_iterator(album), {})) : 0;
    }
};

} // namespace

TEST_F(PhotosTest, ASavedVideoIsByteIdenticalFfprobeReadsItAndAlert15SaysSo) {
    for (const std::string name : {"take.mp4", "take.avi"}) {
        SCOPED_TRACE(name);
        auto screen = open(ShareMainView::kSaveToPhotos, video(name));
        screen->saveToPhotos();
        ui.loop.runFor(0.1); // the loop waits for the copy
        plat::AlertView* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->tag(), 15);
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), "Your video was saved to Photos.");
        EXPECT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        EXPECT_EQ(alert->delegate(), screen.get());
        const std::string copy = videos + "/Jibberloo/" + name;
        EXPECT_EQ(readFile(copy), readFile(video(name)));
        EXPECT_EQ(run("ffprobe -v error -show_streams " + quoted(copy)).status, 0);
        alert->dismissWithClickedButtonIndex(0, false);
        root->dismissModalViewController(false);
    }
    EXPECT_EQ(events(), (std::vector<std::string>{"SaveVideoToLibrary", "SaveVideoToLibrary"}));
}

TEST_F(PhotosTest, AnIncompatibleOrUnsavableVideoGivesAlert14WithTheReasonAndSavesNothing) {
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
        {"no video at all", video("missing.mp4"), false,
         "Converted video is not compatible with photos album!"},
        {"the album cannot be made", video("take.mp4"), true, "is a file, not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.blockAlbum) servicestest::writeFile(videos + "/Jibberloo", "in the way");
        auto screen = open(ShareMainView::kSaveToPhotos, c.video);
        screen->saveToPhotos();
        ui.loop.runFor(0.1);
        plat::AlertView* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->tag(), 14);
        EXPECT_EQ(alert->title(), "Cannot save to Photos.");
        EXPECT_NE(alert->message().find(c.message), std::string::npos) << alert->message();
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        alert->dismissWithClickedButtonIndex(0, false);
        root->dismissModalViewController(false);
        if (c.blockAlbum) {
            EXPECT_EQ(readFile(videos + "/Jibberloo"), "in the way");
            fs::remove(videos + "/Jibberloo");
        }
    }
    EXPECT_EQ(albumSize(), 0u);
    EXPECT_TRUE(events().empty());
}
