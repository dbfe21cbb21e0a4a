// The main screen with the maker's service on a loopback server: the grid button appears
// when its image has arrived and opens the grid, which pauses the screen until it closes;
// a pending news item is shown once over the screen (never without the service's setting,
// which it waits for), and one that arrives while the grid is open takes the grid's place.
// Without a service address nothing is fetched.
#include "online/grid/AppsGridController.h"
#include "online/grid/AppsGridNews.h"
#include "online/news/QuorvelNews.h"
#include "online/news/QuorvelNewsView.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/services/URLOpener.h"
#include "platform/services/backends/recording/RecordingURLOpener.h"
#include "tests/app/HeadlessToy.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace toytest;
using testnet::Answer;

namespace {

constexpr char kFeedPath[] = "/rest/yabblers/v1/iPhone/";
constexpr char kNewsPath[] = "/rest/v1/news/iphone/yabble/en/";

std::string png(uint8_t red, int size) {
    plat::Image image(size, size);
    std::fill(image.mutablePixels(), image.mutablePixels() + size * size,
              plat::packPixel({red, 20, 30, 255}));
    const std::vector<uint8_t> bytes = plat::encodePng(image);
    return std::string(bytes.begin(), bytes.end());
}

class GridAndNews : public ::testing::Test {
  protected:
    GridAndNews() {
        plat::installURLOpenerBackend(&opener);
        for (const char* app : {"jibberloo", "fizzbuzz", "wobble"})
            server.answer(std::string("/icons/") + app + ".png", Answer::text(png(60, 57)));
        server.answer("/buttons/grid60.png", Answer::text(png(200, 60)));
        server.answer(kFeedPath,
                      Answer::json(R"({"friendsList": [
            {"friendId": "jibberloo", "title": "Jib", "iconUrl": ")" +
                                   server.url("/icons/jibberloo.png") + R"(", "gridButtonUrl": ")" +
                                   server.url("/buttons/grid60.png") + R"("},
            {"friendId": "fizzbuzz", "position": 1, "title": "Fizz", "iconUrl": ")" +
                                   server.url("/icons/fizzbuzz.png") + R"("},
            {"friendId": "wobble", "position": 2, "title": "Wobble", "iconUrl": ")" +
                                   server.url("/icons/wobble.png") + R"("}],
            "adProviderPriority": ["admob", "iad"]})"));
        server.answer(kNewsPath, Answer::text("not today", 500));
        server.answer("/news/picture.png", Answer::text(png(90, 6)));
    }
    ~GridAndNews() override {
        toy.reset();
        plat::AudioSession::installShared(nullptr);
        plat::installURLOpenerBackend(nullptr);
    }

    // A new run of the program on the same documents.
    void launch(bool tablet = false) {
        toy.reset();
        QuorvelNews::resetSharedNews();
        AppsGridNews::resetSharedAppsGridNews();
        session = std::make_unique<plat::AudioSession>();
        plat::AudioSession::installShared(session.get());
        toy = std::make_unique<HeadlessToy>(HeadlessToy::Options{phrases().one, false, 0.1, tablet});
    }
    MumbletViewController& screen() { return toy->screen(); }
    std::string documents() const { return plat::Paths::documentsDirectory(); }

    // A news item of an earlier run, waiting to be shown.
    void pendingNewsItem() {
        plat::Paths::ensureDocumentsDirectory();
        plat::writeFileAtomically(documents() + "/en.news.plist", "{}");
        plat::writePropertyListFileAtomically(documents() + "/en.newsSplash.plist",
                                              *plat::parseJSON(R"({"title": "Fizz Buzz", "timestamp": 7,
                                                  "url": "https://store.example/fizz"})"));
        plat::writeFileAtomically(documents() + "/newsSplashImage", png(90, 6));
    }
    static QuorvelNewsView* newsDialog() { return QuorvelNews::sharedNews().dialogView().get(); }
    size_t requests() const { return server.received().size(); }

    testenv::ProgramState state{{.start = kVirtualStart}};
    testnet::NetTestScope scope;
    testnet::TestServer server;
    testenv::ScopedEnv noHouseAds{"JIBBERLOO_ADS_HOUSE_URL", std::nullopt};
    testenv::ScopedEnv baseAddress{"JIBBERLOO_SERVICE_BASE_URL", server.url("")};
    plat::url_opener_backends::RecordingURLOpener opener;
    std::unique_ptr<plat::AudioSession> session;
    std::unique_ptr<HeadlessToy> toy;
};

// The first launch asks for the feed; the button stays hidden until its image is stored
// and a second later shows it, handing the feed's ad providers to the mediator. The
// button opens the grid after 0.2 s over the paused screen; closing it resumes the screen.
TEST_F(GridAndNews, TheGridButtonAppearsWithItsImageAndOpensTheGrid) {
    launch();
    EXPECT_TRUE(screen().btnGrid()->isHidden());
    toy->runUntil(0.5);
    EXPECT_EQ(server.count(kFeedPath), 1u);
    EXPECT_EQ(server.count("/buttons/grid60.png"), 1u);
    EXPECT_TRUE(screen().btnGrid()->isHidden()) << "shown a second after the image arrived";
    ASSERT_TRUE(screen().adController());
    EXPECT_EQ(screen().adController()->adProviders(), AdViewController::defaultProviders());
    toy->runUntil(1.6);
    EXPECT_FALSE(screen().btnGrid()->isHidden());
    const plat::ImageRef image = screen().btnGrid()->backgroundImageForState(plat::ControlState::Normal);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 60);
    EXPECT_EQ(screen().adController()->adProviders(), (AdViewController::ProviderList{"admob", "iad"}));

    EXPECT_FALSE(screen().animationsPaused());
    HeadlessToy::press(*screen().btnGrid());
    toy->runUntil(1.75);
    EXPECT_EQ(screen().modalViewController(), nullptr) << "0.2 s later";
    toy->runUntil(1.85);
    auto* grid = dynamic_cast<AppsGridController*>(screen().modalViewController());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->gridItems().size(), 3u);
    EXPECT_EQ(grid->modalTransitionStyle(), plat::ModalTransitionStyle::CrossDissolve);
    EXPECT_TRUE(screen().animationsPaused());
    screen().showGrid();
    toy->runUntil(2.5);
    EXPECT_EQ(screen().modalViewController(), grid) << "no second grid over the first";

    grid->closeGrid();
    toy->runUntil(2.6);
    EXPECT_EQ(screen().modalViewController(), nullptr);
    EXPECT_FALSE(screen().animationsPaused());
}

// A news item kept by an earlier run is shown before the screen is built, once: closing it
// builds and starts the screen, and the next launch goes straight to the screen.
TEST_F(GridAndNews, APendingNewsItemIsShownOnceOverTheMainScreen) {
    pendingNewsItem();
    {
        // Without the service's setting the item an earlier run kept waits for it, and
        // nothing is asked.
        testenv::ScopedEnv none("JIBBERLOO_SERVICE_BASE_URL", std::nullopt);
        launch();
        toy->runUntil(0.5);
        EXPECT_EQ(newsDialog(), nullptr);
        EXPECT_NE(screen().myAnimatedView(), nullptr);
        EXPECT_TRUE(server.received().empty());
    }
    ASSERT_TRUE(std::filesystem::exists(documents() + "/en.newsSplash.plist")) << "kept";
    launch();
    toy->runUntil(0.3);
    ASSERT_NE(newsDialog(), nullptr);
    EXPECT_EQ(newsDialog()->superview(), screen().view().get());
    EXPECT_EQ(newsDialog()->lblTitle().text(), "Fizz Buzz");
    EXPECT_FALSE(newsDialog()->btnUrl().isHidden()) << "with its picture";
    EXPECT_EQ(screen().myAnimatedView(), nullptr) << "the screen waits for the dialog";
    EXPECT_EQ(screen().audioController(), nullptr);

    toy->runUntil(0.6);
    const std::shared_ptr<QuorvelNewsView> dialog = QuorvelNews::sharedNews().dialogView();
    HeadlessToy::press(dialog->segClose());
    toy->runUntil(1.0);
    EXPECT_EQ(dialog->superview(), nullptr);
    EXPECT_NE(screen().myAnimatedView(), nullptr);
    EXPECT_FALSE(screen().animationsPaused());
    EXPECT_FALSE(std::filesystem::exists(documents() + "/en.newsSplash.plist"));

    launch();
    toy->runUntil(0.5);
    EXPECT_EQ(newsDialog(), nullptr);
    EXPECT_NE(screen().myAnimatedView(), nullptr);
}

// On a tablet the pending item flips in as a form sheet a second after the launch, and
// goes the same way.
TEST_F(GridAndNews, OnATabletThePendingNewsIsAFormSheet) {
    pendingNewsItem();
    launch(true);
    toy->runUntil(0.9);
    ASSERT_NE(newsDialog(), nullptr);
    EXPECT_EQ(screen().modalViewController(), nullptr);
    toy->runUntil(1.1);
    plat::ViewController* sheet = screen().modalViewController();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->viewIfLoaded(), newsDialog());
    EXPECT_EQ(sheet->modalPresentationStyle(), plat::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(sheet->modalTransitionStyle(), plat::ModalTransitionStyle::FlipHorizontal);
    EXPECT_EQ(newsDialog()->frame().size, (plat::Size{540, 620}));
    HeadlessToy::press(newsDialog()->segClose());
    toy->runUntil(1.5);
    EXPECT_EQ(screen().modalViewController(), nullptr);
    EXPECT_NE(screen().myAnimatedView(), nullptr);
    EXPECT_FALSE(screen().animationsPaused());
}

// The news check of a launch brings a new item while the grid (cached by the run before)
// is open: the grid goes without animation, the dialog shows over the paused screen, and
// closing it resumes the screen.
TEST_F(GridAndNews, ANewsItemThatBecomesReadyClosesTheGrid) {
    launch();
    toy->runUntil(2.0);
    ASSERT_TRUE(std::filesystem::exists(documents() + "/Grid.json"));

    server.answer(
        kNewsPath,
        Answer::json(R"({"appId": "fizzbuzz", "timestamp": 7, "title": "Fizz Buzz", "imageUrl": ")" +
                     server.url("/news/picture.png") + R"(", "url": "https://store.example/fizz"})"));
    plat::writeFileAtomically(documents() + "/en.news.plist", "{}"); // not the first run with English
    launch();
    screen().showAppsGrid();
    ASSERT_NE(dynamic_cast<AppsGridController*>(screen().modalViewController()), nullptr);
    toy->runUntil(0.5);
    EXPECT_EQ(server.count(kNewsPath), 2u);
    EXPECT_EQ(screen().modalViewController(), nullptr) << "the grid is gone";
    ASSERT_NE(newsDialog(), nullptr);
    EXPECT_EQ(newsDialog()->superview(), screen().view().get());
    EXPECT_TRUE(screen().animationsPaused());

    toy->runUntil(1.0);
    HeadlessToy::press(newsDialog()->segGetIt());
    toy->runUntil(1.2);
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"https://store.example/fizz"}));
    EXPECT_EQ(newsDialog(), nullptr);
    EXPECT_FALSE(screen().animationsPaused());
}

// Without the service's address: no request, no grid button, and the grid button's action
// builds on without a grid. The usage time still counts the active seconds only.
TEST_F(GridAndNews, WithoutAServiceAddressNothingIsFetchedAndNothingBreaks) {
    testenv::ScopedEnv none("JIBBERLOO_SERVICE_BASE_URL", std::nullopt);
    launch();
    toy->runUntil(2.0);
    EXPECT_TRUE(screen().btnGrid()->isHidden());
    screen().showGrid();
    toy->runUntil(2.5);
    EXPECT_EQ(screen().modalViewController(), nullptr);
    EXPECT_FALSE(screen().animationsPaused());

    HeadlessToy::app().resignActive();
    EXPECT_EQ(plat::UserDefaults::standard().integerForKey("g_cut"), 2);
    toy->runUntil(10.0);
    HeadlessToy::app().becomeActive();
    toy->runUntil(13.0);
    EXPECT_FALSE(screen().animationsPaused());
    HeadlessToy::app().resignActive();
    EXPECT_EQ(plat::UserDefaults::standard().integerForKey("g_cut"), 5) << "the inactive time is left out";
    EXPECT_TRUE(server.received().empty());
}

} // namespace
