// The rate question on virtual time: when it is asked, what each answer stores in
// "properties.plist", the store's review page, and where the screen goes next.
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/PropertyValue.h"
#include "tests/platform/services/ServicesTestSupport.h"
#include "tests/sharing/ShareFlowFixture.h"

namespace {

// In seconds, the unit ui.loop.runFor and ui.loop.now use.
constexpr double kHour = 3600;
std::string video() {
    return servicestest::videoFolder() + "/take.mp4";
}

struct RateTest : sharetest::ShareFlowTest {
    std::string properties =
        plat::Paths::appendPathComponent(plat::Paths::documentsDirectory(), "properties.plist");

    // "didUserRateApp" and the answer's time as stored; -1 when absent.
    std::pair<int64_t, double> stored() const {
        // An unreadable file, or a file whose top level is not a dictionary, gives {-1, -1}.
        const auto read = plat::readPropertyListFile(properties);
        if (!read || !read->isDictionary()) return {-1, -1};
        const plat::PropertyValue* count = read->find("didUserRateApp");
        const plat::PropertyValue* date = read->find("didUserRateAppDateAtDate");
        // Each half falls back to -1 on its own. A count of the wrong type reads as -1 even when
        // the date is there.
        return {count && count->isInteger() ? count->asInteger() : -1,
                date && date->isDate() ? date->asDate() : -1};
    }
};

} // namespace

// The steps share one virtual clock. After the first "No Thanks" at time t, t+16h-1 still counts
// as rated, and one more second makes it ask again. The second answer comes at t+16h and the third
// at t+37h. After the third, even 1000 more hours leave the question closed.
TEST_F(RateTest, TheQuestionComesAtMostOnceIn16HoursAndNeverAfterTheThirdNoThanks) {
    auto screen = open(ShareMainView::kShareToYouTube, video());
    EXPECT_FALSE(screen->hasUserRatedApplication()) << "no file: never asked";
    const struct {
        const char* step;
        double wait;         // before the step
        bool answerNoThanks; // the step answers "No Thanks"
        bool rated;          // hasUserRatedApplication after the step
        int64_t count;       // stored after the step
    } steps[] = {
        {"first No Thanks", 0, true, true, 1},
        {"just under 16 hours", 16 * kHour - 1, false, true, 1},
        {"16 hours", 1, false, false, 1},
        {"second No Thanks", 0, true, true, 2},
        {"16 hours after it", 16 * kHour, false, false, 2},
        {"third No Thanks", 5 * kHour, true, true, 3},
        {"long after", 1000 * kHour, false, true, 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // Only the loop's virtual time moves, so 16 hours pass at once.
        ui.loop.runFor(s.wait);
        if (s.answerNoThanks) {
            screen->showUserApplicationRateDialog();
            plat::AlertView* alert = shownAlert();
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->tag(), 12);
            EXPECT_EQ(alert->title(), "Like This App?");
            EXPECT_EQ(alert->message(), "Please rate it in the App Store!");
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "No Thanks");
            EXPECT_EQ(alert->buttonTitleAtIndex(1), "Rate It!");
            // Index 0 is both the cancel button and "No Thanks", the button every step here
            // presses.
            EXPECT_EQ(alert->cancelButtonIndex(), 0);
            alert->dismissWithClickedButtonIndex(0, false);
            EXPECT_NEAR(stored().second, ui.loop.now(), 1) << "the answer's time, in whole seconds";
        }
        EXPECT_EQ(screen->hasUserRatedApplication(), s.rated);
        EXPECT_EQ(stored().first, s.count);
    }
    // One event per "No Thanks"; no page is opened.
    EXPECT_EQ(events(), std::vector<std::string>(3, "RateApp rate=no"));
    EXPECT_TRUE(opener.opened().empty());
    EXPECT_EQ(delegate.sheets, 0) << "a result panel stays on show";
}

TEST_F(RateTest, RateItOpensTheEditionsReviewPageAndStoresThreeOrSaysWhyNothingOpenedAndStoresNothing) {
    // The review page is built from review_host and the id of the edition Device::setTablet
    // selects: 3141 for phone and 2718 for tablet.
    configure(R"({"store": {"review_host": "store.example", "id": {"phone": "3141", "tablet": "2718"}}})");
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        plat::Device::setTablet(tablet);
        // Each edition starts with no stored answers.
        std::filesystem::remove(properties);
        auto screen = open(ShareMainView::kShareToFacebook, video());
        // The tablet already has a count of 1 when "Rate It" is pressed, yet it stores 3 as the
        // phone does. "Rate It" sets the count rather than adding to it.
        if (tablet) screen->userWasAskedToRateApplication(false); // one "No Thanks" before
        screen->showUserApplicationRateDialog();
        shownAlert()->dismissWithClickedButtonIndex(1, false);
        EXPECT_EQ(stored().first, 3);
        EXPECT_TRUE(screen->hasUserRatedApplication());
        // Closes the screen so that the next iteration's open starts from the root again.
        root->dismissModalViewController(false);
    }
    EXPECT_EQ(opener.opened(),
              (std::vector<std::string>{"https://store.example/WebObjects/MZStore.woa/wa/"
                                        "viewContentsUserReviews?type=Purple+Software&id=3141",
                                        "https://store.example/WebObjects/MZStore.woa/wa/"
                                        "viewContentsUserReviews?type=Purple+Software&id=2718"}));
    EXPECT_EQ(events(), std::vector<std::string>(2, "RateApp rate=yes"));

    // Without the store's settings, or with a page the desktop refuses to open, nothing
    // opens: an alert says why (the missing settings named, with where to set them), and
    // the question stays unanswered, to be asked again.
    const std::string file = " in the settings file \"" + plat::Settings::shared().path() + "\".";
    // Only the settings the chosen edition needs are reported. The tablet case names just
    // "store.id.tablet", although the phone id is also missing. Two missing settings switch the
    // message to the plural.
    const struct {
        const char* label;
        bool tablet;
        std::string settings;
        std::string message;
    } cases[] = {
        {"no host", false, R"({"store": {"id": {"phone": "3141"}}})",
         "The store's review page is not set up: the setting \"store.review_host\" is missing. Set it" +
             file},
        {"no tablet edition", true, R"({"store": {"review_host": "store.example", "id": {"phone": "3141"}}})",
         "The store's review page is not set up: the setting \"store.id.tablet\" is missing. Set it" + file},
        {"none", false, "{}",
         "The store's review page is not set up: the settings \"store.review_host\" and \"store.id.phone\" "
         "are missing. Set them" +
             file},
        {"a host the desktop refuses", false,
         R"({"store": {"review_host": "store example", "id": {"phone": "3141"}}})",
         "The store's review page could not be opened: the https URL's host is malformed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        configure(c.settings);
        plat::Device::setTablet(c.tablet);
        std::filesystem::remove(properties);
        // A fresh properties file and screen per case, so -1 below means this failed "Rate It"
        // wrote nothing.
        auto screen = open(ShareMainView::kShareToYouTube, video());
        screen->showUserApplicationRateDialog();
        shownAlert()->dismissWithClickedButtonIndex(1, false);
        plat::AlertView* alert = shownAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Error");
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->numberOfButtons(), 1);
        alert->dismissWithClickedButtonIndex(0, false);
        // The opener keeps what it opened over the whole test, so the two phone and tablet pages
        // are still its only entries.
        EXPECT_EQ(opener.opened().size(), 2u);
        EXPECT_EQ(stored().first, -1) << "no answer stored";
        EXPECT_FALSE(screen->hasUserRatedApplication()) << "the question comes again";
        root->dismissModalViewController(false);
    }
}

TEST_F(RateTest, AFileThatIsNoDictionaryCountsAsNotRatedAndIsReplacedByTheNextAnswer) {
    auto screen = open(ShareMainView::kShareToYouTube, video());
    // Wraps a fragment in a plist header and root element, so that only the top-level value
    // differs between cases.
    const auto xml = [](const std::string& inner) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + inner + "</plist>\n";
    };
    const struct {
        const char* label;
        std::string content;
    } cases[] = {
        {"not a property list", "\x01\x02garbage"},
        {"an empty file", ""},
        {"an array", xml("<array><integer>3</integer></array>")},
        {"the count as text", xml("<dict><key>didUserRateApp</key><string>3</string></dict>")},
        {"no count",
         xml("<dict><key>didUserRateAppDateAtDate</key><date>2001-01-01T00:00:00Z</date></dict>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        servicestest::writeFile(properties, c.content);
        EXPECT_FALSE(screen->hasUserRatedApplication());
        // Records a "No Thanks" answer directly, as pressing button 0 of alert 12 does, without
        // showing the alert.
        screen->userWasAskedToRateApplication(false);
        EXPECT_EQ(stored().first, 1);
        EXPECT_NEAR(stored().second, ui.loop.now(), 1);
    }
    // A count without a time of its answer is asked again.
    servicestest::writeFile(properties, xml("<dict><key>didUserRateApp</key><integer>2</integer></dict>"));
    EXPECT_FALSE(screen->hasUserRatedApplication());
    // The largest count there is still counts as rated and does not wrap round.
    servicestest::writeFile(
        properties, xml("<dict><key>didUserRateApp</key><integer>9223372036854775807</integer></dict>"));
    // Adding one to INT64_MAX would overflow. The stored count stays at INT64_MAX, and since it is
    // at least 3 the question stays closed.
    screen->userWasAskedToRateApplication(false);
    EXPECT_EQ(stored().first, INT64_MAX);
    EXPECT_TRUE(screen->hasUserRatedApplication());
}
