// The house-ad banner against a house-ad server on the loopback interface.
#include "online/ads/AdViewController.h"
#include "online/ads/QuorvelAdView.h"
#include "online/net/LocalizationLib.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageDrawing.h"
#include "platform/services/URLOpener.h"
#include "platform/services/backends/recording/RecordingURLOpener.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/render/SoftwareRenderer.h"
#include "tests/platform/graphics/ImageFixtures.h"
#include "tests/support/ProgramState.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

using testnet::Answer;

namespace {

// Virtual clock start for these tests.
constexpr double kAdStart = 800000000.0;
constexpr plat::Rgba kRed{255, 0, 0, 255};
constexpr plat::Rgba kBlue{0, 0, 255, 255};
constexpr char kSalt[] = "Zq8!saltForHouseAds_01"; // 22 characters

// A PNG whose top-left `redWidth` x `redHeight` pixels are red and the rest blue.
std::string png(int width, int height, int redWidth, int redHeight) {
    plat::Image image(width, height);
    // Blue fills the whole image first, then red paints over the corner, so the order of these two
    // calls matters.
    plat::fillRect(image, image.bounds(), plat::packPixel(kBlue));
    plat::fillRect(image, {0, 0, redWidth, redHeight}, plat::packPixel(kRed));
    // The encoded bytes are copied into a string so they can serve as a server body.
    auto bytes = plat::encodePng(image);
    return std::string(bytes.begin(), bytes.end());
}

// An answer whose body is the given bytes and whose content type is image/png.
Answer pngAnswer(std::string bytes) {
    Answer a;
    a.body = std::move(bytes);
    a.contentType = "image/png";
    return a;
}

// Counts the success and failure reports from the house-ad banner.
struct Reports : QuorvelAdViewDelegate {
    int succeeded = 0, failed = 0;
    void QuorvelAdRequestSucceeded(QuorvelAdView&) override { ++succeeded; }
    void QuorvelAdRequestFailed(QuorvelAdView&) override { ++failed; }
};

class HouseAdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::Device::setTablet(false);
        // A fixed device identifier in user defaults, on which the expected cid below depends.
        plat::UserDefaults::standard().setString("0123456789abcdef0123456789abcdef01234567",
                                                 "DeviceIdentifier");
    }
    void runFor(double seconds) { state.runFor(seconds); }
    // Builds the server's JSON: a list holding one ad with its action link and an image URL on
    // this server.
    std::string adAnswer(const std::string& image,
                         const std::string& action = "http://shop.example.test/go") {
        return R"({"ad": [{"actionURL": ")" + action + R"(", "imageURL": ")" + server.url(image) + R"("}]})";
    }
    // A phone-format banner for the given provider id and server path that reports to reports; it
    // sends its first request on its own, since the tests only run time after making it.
    std::shared_ptr<QuorvelAdView> make(int32_t id, const std::string& path) {
        return QuorvelAdView::initWithAdProvider(std::make_shared<AdProvider>(id, server.url(path)),
                                                 QuorvelAdView::FormatPhone, &reports);
    }

    testenv::ProgramState state{{.start = kAdStart}};
    testnet::NetTestScope scope;
    testnet::TestServer server;
    // Every test has the salt set unless a case replaces it.
    testenv::ScopedEnv salt{"JIBBERLOO_ADS_HOUSE_SALT", kSalt};
    Reports reports;
};

TEST_F(HouseAdTest, TheRequestCarriesTheBannerSizeAndForDeviceProvidersTheSaltedDeviceId) {
    server.answer("/ad", Answer::json("{}"));
    // The expected lc parameter comes from the user's locale at run time.
    const std::string lc = LocalizationLib::getUserLocale().languageCode();
    // The application names itself as its information property list says.
    plat::setMainBundleInfoDictionary(plat::PropertyValue::Dictionary{
        {"CFBundleIdentifier", "org.example.houseads"}, {"CFBundleVersion", "4.2.1"}});
    // A plain house provider sends only the banner size, after any query the URL already has; a
    // device provider adds cid, appid and v from the bundle, platform and lc in that order, and
    // leaves out cid when no salt is set.
    struct Case {
        int32_t id;
        std::string path, query;
        bool salted = true;
    } cases[] = {
        {AdProvider::House, "/ad", "w=320&h=50"},
        {AdProvider::House, "/ad?slot=main", "slot=main&w=320&h=50"},
        {AdProvider::HouseWithDevice, "/ad",
         "w=320&h=50&cid=9c1eaddae3cca2b6a638eedb09ef62a66a95f372&appid=org.example.houseads&v=4.2.1"
         "&platform=iPhone&lc=" +
             lc},
        // Without a salt the device goes unnamed rather than by a bare digest of its id.
        {AdProvider::HouseWithDevice, "/ad",
         "w=320&h=50&appid=org.example.houseads&v=4.2.1&platform=iPhone&lc=" + lc, false},
    };
    for (const Case& c : cases) {
        // Replaces the fixture's salt for this case only.
        testenv::ScopedEnv saltOrNot{"JIBBERLOO_ADS_HOUSE_SALT",
                                     c.salted ? std::optional<std::string>(kSalt) : std::nullopt};
        auto view = make(c.id, c.path);
        runFor(1.0);
        auto got = server.received();
        ASSERT_FALSE(got.empty());
        // The path is compared without its query, which is checked on its own.
        EXPECT_EQ(got.back().path, "/ad");
        EXPECT_EQ(got.back().query, c.query);
    }
    // Every answer is {}, which holds no ad, so all four cases report failure.
    EXPECT_EQ(reports.failed, 4) << "an answer without an ad is a failure";
}

TEST_F(HouseAdTest, TheBannerShowsTheTopLeftOfThePictureInTheContainerAndATapOpensTheAdsLink) {
    server.answer("/ad", Answer::json(adAnswer("/banner.png")));
    server.answer("/banner.png", pngAnswer(png(400, 60, 320, 50)));
    plat::url_opener_backends::RecordingURLOpener opener;
    // URL openings are recorded instead of made, and no ad network answers, so only the house
    // provider can fill the container.
    plat::installURLOpenerBackend(&opener);
    plat::ScriptedAdNetworks noNetworks;
    plat::installAdNetworkBackend(&noNetworks);

    auto window = std::make_shared<plat::Window>();
    window->makeKeyAndVisible();
    auto container = std::make_shared<plat::View>(plat::Rect(0, 0, 1, 1));
    window->addContentView(container);
    // The house server has to be set for the quorvel entry to name a provider.
    testenv::ScopedEnv house{"JIBBERLOO_ADS_HOUSE_URL", server.url("/ad")};
    auto ads = AdViewController::initWithDelegate(
        nullptr, AdViewController::ProviderList{"quorvel:" + server.url("/ad")});
    ads->setAdParentView(container);

    // A tap before any ad is on show opens nothing.
    auto& app = plat::Application::sharedApplication();
    // A tap on the banner area before any ad has loaded; at the end the opener must hold only the
    // link from the later tap.
    app.sendTouches({{1, plat::TouchPhase::Began, {160, 455}}});
    app.sendTouches({{1, plat::TouchPhase::Ended, {160, 455}}});
    // The ad's JSON and its picture both arrive within 2 s.
    runFor(2.0);
    ASSERT_TRUE(ads->isAdLoaded());
    EXPECT_EQ(container->frame(), plat::Rect(0, 430, 320, 50));
    ASSERT_EQ(container->subviews().size(), 1u);
    EXPECT_EQ(container->subviews()[0].get(), ads->houseView());
    EXPECT_EQ(ads->houseView()->frame(), plat::Rect(0, 0, 320, 50));
    ASSERT_TRUE(ads->houseView()->adImage());
    // The 400x60 picture is cut to the banner's 320x50.
    EXPECT_EQ(ads->houseView()->adImage()->width(), 320);
    EXPECT_EQ(ads->houseView()->adImage()->height(), 50);

    // Draws the window in software to check what actually appears on screen.
    plat::SoftwareRenderer renderer(nullptr);
    plat::Image frame = renderer.renderImage(*window);
    plat::writePngFile(frame, testenv::makeScratchDir("house_ad") + "/frame.png");
    // Corners and middle of the container must all be red: the red block is exactly the banner's
    // 320x50, so blue here would show scaling or an offset.
    for (plat::Point p : {plat::Point{1, 431}, plat::Point{318, 478}, plat::Point{160, 455}})
        EXPECT_EQ(frame.rgba(int(p.x), int(p.y)), kRed) << p.x << "," << p.y << ": only the red corner shows";
    // y=420 lies above the container's top at 430.
    EXPECT_NE(frame.rgba(160, 420), kRed) << "nothing above the container";

    // A tap at the banner's centre opens the ad's action link, once.
    app.sendTouches({{1, plat::TouchPhase::Began, {160, 455}}});
    app.sendTouches({{1, plat::TouchPhase::Ended, {160, 455}}});
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"http://shop.example.test/go"}));
}

TEST_F(HouseAdTest, BrokenAnswersReportFailureAndLeaveTheShownAdInPlace) {
    server.answer("/good.png", pngAnswer(png(320, 50, 320, 50)));
    server.answer("/other.png", pngAnswer(png(320, 50, 10, 10)));
    server.answer("/text.png", Answer::text("not a picture"));
    server.answer("/ad", Answer::json(adAnswer("/good.png")));
    auto view = make(AdProvider::House, "/ad");
    runFor(1.0);
    ASSERT_TRUE(view->isAdLoaded());
    // The loaded ad that each broken answer below must leave in place.
    const auto shownImage = view->adImage();
    const auto shownAction = view->adActionUrl();

    struct Case {
        std::string name;
        Answer answer;
    } cases[] = {
        {"bad JSON", Answer::json(R"({"ad": [{"actionURL": )")},
        {"no ad", Answer::json(R"({"ads": []})")},
        {"empty list", Answer::json(R"({"ad": []})")},
        {"ad not an object", Answer::json(R"({"ad": ["x"]})")},
        {"missing action", Answer::json(R"({"ad": {"imageURL": ")" + server.url("/other.png") + R"("}})")},
        {"number as image", Answer::json(R"({"ad": {"actionURL": "http://a.example.test", "imageURL": 7}})")},
        {"missing picture", Answer::json(adAnswer("/nowhere.png"))},
        {"not a picture", Answer::json(adAnswer("/text.png"))},
        {"server error", Answer::json(adAnswer("/other.png"), 500)},
    };
    // 20 s pass before each refresh, keeping each request well apart in time from the one before.
    for (Case& c : cases) {
        server.answer("/ad", c.answer);
        const int failedBefore = reports.failed;
        runFor(20.0);
        // Each broken answer must add exactly one failure and keep the image, the link and the
        // loaded state.
        view->refreshAd();
        runFor(1.0);
        EXPECT_EQ(reports.failed, failedBefore + 1) << c.name;
        EXPECT_EQ(view->adImage(), shownImage) << c.name;
        EXPECT_EQ(view->adActionUrl(), shownAction) << c.name;
        EXPECT_TRUE(view->isAdLoaded()) << c.name;
    }
    // A single ad object (not a list) naming the image on show: success without a download.
    const size_t imageRequests = server.count("/good.png");
    server.answer("/ad", Answer::json(R"({"ad": {"actionURL": "http://new.example.test", "imageURL": ")" +
                                      server.url("/good.png") + R"("}})"));
    const int succeededBefore = reports.succeeded;
    runFor(20.0);
    view->refreshAd();
    runFor(1.0);
    EXPECT_EQ(reports.succeeded, succeededBefore + 1);
    EXPECT_EQ(server.count("/good.png"), imageRequests);
    EXPECT_EQ(view->adActionUrl(), shownAction);
}

TEST_F(HouseAdTest, AnAnswerToAnOlderRequestInTheSameSecondIsNotTakenForTheNewOne) {
    server.answer("/a", Answer::json(adAnswer("/a.png", "http://a.example.test/")));
    server.answer("/b", Answer::json(adAnswer("/b.png", "http://b.example.test/")));
    server.answer("/a.png", pngAnswer(png(320, 50, 320, 50)));
    server.answer("/b.png", pngAnswer(png(320, 50, 0, 0)));
    // The mediator moves on to another house server while the first one's answer is still
    // under way, within the same second.
    auto view = make(AdProvider::House, "/a");
    // The provider is switched and a refresh made before any time runs, so both requests start in
    // the same virtual second.
    view->setAdProvider(std::make_shared<AdProvider>(AdProvider::House, server.url("/b")));
    view->refreshAd();
    runFor(2.0);
    // The request to /a did go out, but its answer is dropped, so its picture is never fetched.
    EXPECT_EQ(server.count("/a"), 1u);
    EXPECT_EQ(server.count("/a.png"), 0u) << "the old answer is dropped";
    // Only the /b request is reported, once, as a success.
    EXPECT_EQ(reports.succeeded, 1);
    EXPECT_EQ(reports.failed, 0);
    EXPECT_EQ(view->adActionUrl(), "http://b.example.test/");
    ASSERT_TRUE(view->adImage());
    // b.png has no red block, so pixel 0,0 is blue.
    EXPECT_EQ(view->adImage()->rgba(0, 0), kBlue) << "the new server's picture with its own link";
}

// A picture far larger than the banner shows its top-left corner, and a CMYK JPEG (Adobe's
// marker, inverted inks, as print programs write it) shows in its own colours.
TEST_F(HouseAdTest, HugeAndCmykPicturesShowInTheBanner) {
    const std::string dir = testenv::makeScratchDir("house-ad-pictures");
    const std::vector<uint8_t> huge =
        fixtures::flatImage("#0000ff", 4000, 4000, dir + "/huge.png",
                            "-fill '#ff0000' -draw 'rectangle 0,0 319,49' -define png:bit-depth=1 "
                            "-define png:color-type=3");
    const std::vector<uint8_t> cmyk =
        fixtures::flatImage("#1428d2", 400, 100, dir + "/cmyk.jpg", "-colorspace CMYK -quality 95");
    const struct {
        const char* path;
        const std::vector<uint8_t>& bytes;
        plat::Rgba colour;
        int tolerance;
    } cases[] = {
        {"/huge.png", huge, kRed, 0},
        {"/cmyk.jpg", cmyk, {20, 40, 210, 255}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.answer("/ad", Answer::json(adAnswer(c.path)));
        // Served as image/png even for the JPEG, and it still decodes, so the stated type does not
        // decide the decoder.
        server.answer(c.path, pngAnswer(std::string(c.bytes.begin(), c.bytes.end())));
        auto view = make(AdProvider::House, "/ad");
        runFor(1.0);
        ASSERT_TRUE(view->isAdLoaded());
        const plat::ImageRef shown = view->adImage();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width(), 320);
        EXPECT_EQ(shown->height(), 50);
        // Corners and centre of the cut image, all inside the picture's single-coloured area.
        for (const plat::Rgba& got : {shown->rgba(0, 0), shown->rgba(160, 25), shown->rgba(319, 49)}) {
            EXPECT_NEAR(got.r, c.colour.r, c.tolerance);
            EXPECT_NEAR(got.g, c.colour.g, c.tolerance);
            EXPECT_NEAR(got.b, c.colour.b, c.tolerance);
            EXPECT_EQ(got.a, 255);
        }
    }
}

TEST(HouseAdCropTest, ThePictureIsCutToTheBannerWithinItsOwnBounds) {
    // The crop keeps the smaller of picture and banner in each direction: 400x20 on a 320x50 phone
    // banner gives 320x20 and 20x400 gives 20x50, while a picture with no width gives no ad.
    struct Case {
        int width, height;
        plat::Rect banner;
        int shownWidth, shownHeight; // 0: no ad
    } cases[] = {
        {1456, 180, QuorvelAdView::getRectForFormat(QuorvelAdView::FormatTablet), 728, 90},
        {728, 90, QuorvelAdView::getRectForFormat(QuorvelAdView::FormatTablet), 728, 90},
        {400, 20, QuorvelAdView::getRectForFormat(QuorvelAdView::FormatPhone), 320, 20},
        {20, 400, QuorvelAdView::getRectForFormat(QuorvelAdView::FormatPhone), 20, 50},
        {100, 30, QuorvelAdView::getRectForFormat(QuorvelAdView::FormatPhone), 100, 30},
        {0, 0, QuorvelAdView::getRectForFormat(QuorvelAdView::FormatPhone), 0, 0},
        {0, 500, QuorvelAdView::getRectForFormat(QuorvelAdView::FormatPhone), 0, 0},
    };
    for (const Case& c : cases) {
        // Blank images of the given size, as only their dimensions matter here.
        auto image = std::make_shared<const plat::Image>(c.width, c.height);
        auto shown = QuorvelAdView::cropToBanner(image, c.banner);
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
        // A zero expected width means cropToBanner must return null.
        if (c.shownWidth == 0) {
            EXPECT_EQ(shown, nullptr) << label;
            continue;
        }
        ASSERT_TRUE(shown) << label;
        EXPECT_EQ(shown->width(), c.shownWidth) << label;
        EXPECT_EQ(shown->height(), c.shownHeight) << label;
    }
}

} // namespace
