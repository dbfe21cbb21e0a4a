/*
 * Tests QuorvelNewsView built from the news client's dialog content. It checks which texts and
 * button titles the view shows, how its buttons act on the client, and what the software renderer
 * draws. Each test first writes the files a previous run would leave, so the client has a pending
 * item. It then shows that item and builds the view from the client's content.
 */
#include "online/news/QuorvelNewsView.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/render/SoftwareRenderer.h"
#include "tests/online/grid/ServicePeer.h"

#include <gtest/gtest.h>

namespace {

class NewsViewTest : public servicepeer::ServiceTest, public QuorvelNewsDelegate {
  protected:
    // Points the bundle directory at the test bundle before any view is built.
    NewsViewTest() { plat::Paths::setBundleDirectory(JIB_TEST_BUNDLE_DIR); }

    void QuorvelNewsNewSplashScreenReady() override {}
    void QuorvelNewsDidClose() override { ++closed; }
    void QuorvelNewsUpdate(const std::optional<plat::PropertyValue>&) override {}

    // A pending item of the last run, with or without its picture, taken on display.
    std::shared_ptr<QuorvelNewsView> showPending(const std::string& item, bool picture,
                                                 const std::string& pictureBytes = servicepeer::pngBytes(7,
                                                                                                         5)) {
        plat::Paths::ensureDocumentsDirectory();
        // Once the news file and the splash file are written, hasPendingNewsToShow must hold. The
        // picture file is written only when asked for.
        plat::writeFileAtomically(documents() + "/en.news.plist", "{}");
        plat::writePropertyListFileAtomically(documents() + "/en.newsSplash.plist", *plat::parseJSON(item));
        if (picture) plat::writeFileAtomically(documents() + "/newsSplashImage", pictureBytes);
        QuorvelNews& news = QuorvelNews::sharedNews();
        news.setDelegate(this);
        EXPECT_TRUE(news.hasPendingNewsToShow());
        news.showPendingNews(nullptr);
        // The view takes the content already filled in by showPendingNews and sends its button
        // actions back to the same client.
        return QuorvelNewsView::viewWithContent(news.dialogContent(), news, false);
    }

    int closed = 0;
};

TEST_F(NewsViewTest, ShowsTheItemAndItsButtonsActOnTheNewsClient) {
    auto view = showPending(R"({"title": "Fizz", "description": "Counts", "okButtonText": "Get it",
                                "closeButtonText": "Later", "url": "https://store.example/fizz"})",
                            true);
    EXPECT_EQ(view->lblTitle().text(), "Fizz");
    EXPECT_EQ(view->txtDescription().text(), "Counts");
    EXPECT_EQ(view->txtDescription().font().size, 14.0);
    EXPECT_EQ(view->segGetIt().currentTitle(), "Get it");
    EXPECT_EQ(view->segClose().currentTitle(), "Later");
    EXPECT_FALSE(view->btnUrl().isHidden());
    ASSERT_NE(view->btnUrl().backgroundImageForState(plat::ControlState::Normal), nullptr);

    // The first tap comes before half a second has passed and is ignored. After 0.6 s, a tap opens
    // the item's URL once and closes the dialog, which the delegate counts.
    view->btnUrl().sendActions(plat::ControlEvent::TouchUpInside);
    EXPECT_TRUE(opener.opened().empty()) << "within the first half second";
    state.runFor(0.6);
    view->btnUrl().sendActions(plat::ControlEvent::TouchUpInside);
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"https://store.example/fizz"}));
    EXPECT_EQ(closed, 1);
}

// With only a title, the picture button is hidden and the buttons fall back to "More info" and
// "Close". The close button shuts the dialog without opening anything.
TEST_F(NewsViewTest, WithoutAPictureThePictureButtonIsHiddenAndTheDefaultsShow) {
    auto view = showPending(R"({"title": "Fizz"})", false);
    EXPECT_TRUE(view->btnUrl().isHidden());
    EXPECT_EQ(view->segGetIt().currentTitle(), "More info");
    EXPECT_EQ(view->segClose().currentTitle(), "Close");
    state.runFor(0.6);
    view->segClose().sendActions(plat::ControlEvent::TouchUpInside);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(opener.opened().empty());
}

// On screen: the picture fills its button above the texts, the dialog covers the whole
// phone screen, and the picture button is drawn only when there is a picture.
TEST_F(NewsViewTest, TheFrameShowsThePictureOverTheWholeScreen) {
    auto view = showPending(R"({"title": "Fizz", "description": "Counts"})", true);
    plat::SoftwareRenderer renderer(nullptr);
    const plat::Image frame = renderer.renderImage(*view);
    // The frame is saved to a scratch PNG for inspection and must span the whole 320 by 480 phone
    // screen.
    plat::writePngFile(frame, testenv::makeScratchDir("news-frame") + "/news.png");
    ASSERT_EQ(frame.width(), 320);
    ASSERT_EQ(frame.height(), 480);
    const plat::Rect picture = view->btnUrl().frame();
    const plat::Rgba inPicture = frame.rgba(int(picture.midX()), int(picture.midY()));
    EXPECT_EQ(inPicture, (plat::Rgba{7, 20, 30, 255}));
    // Four pixels below the picture button, the colour differs from the picture and has some red.
    // That tells the dialog's grey apart from the black behind it.
    const plat::Rgba below = frame.rgba(160, int(picture.maxY()) + 4);
    EXPECT_NE(below, inPicture);
    EXPECT_GT(below.r, 0) << "the dialog's own grey, not the black behind it";
}

// The picture is decoded to the size of its button, whatever size the server sent: a
// 4000x4000 picture is kept at the button's height, and a CMYK JPEG shows in its colours.
TEST_F(NewsViewTest, ThePictureIsKeptAtTheSizeItIsShownAtInItsColours) {
    // The square PNG is expected at 140 by 140. The JPEG is expected twice as wide as high, at 280
    // by 140, and its colour may differ by up to 10 per channel.
    const struct {
        const char* what;
        std::string bytes;
        int width, height;
        plat::Rgba colour;
        int tolerance;
    } cases[] = {
        {"a 4000x4000 PNG", servicepeer::hugeFlatPng(7), 140, 140, {7, 20, 30, 255}, 0},
        {"a CMYK JPEG", servicepeer::cmykJpeg(20, 40, 210, 2000, 1000), 280, 140, {20, 40, 210, 255}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets the shared client so the previous case's decoded picture does not carry over.
        QuorvelNews::resetSharedNews();
        auto view = showPending(R"({"title": "Fizz"})", true, c.bytes);
        const plat::ImageRef picture = QuorvelNews::sharedNews().dialogContent().picture;
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width(), c.width);
        EXPECT_EQ(picture->height(), c.height);
        plat::SoftwareRenderer renderer(nullptr);
        const plat::Image frame = renderer.renderImage(*view);
        const plat::Rect button = view->btnUrl().frame();
        const plat::Rgba shown = frame.rgba(int(button.midX()), int(button.midY()));
        EXPECT_NEAR(shown.r, c.colour.r, c.tolerance);
        EXPECT_NEAR(shown.g, c.colour.g, c.tolerance);
        EXPECT_NEAR(shown.b, c.colour.b, c.tolerance);
    }
}

} // namespace
