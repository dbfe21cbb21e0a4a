// The grid screen over a loopback service: the feed's applications in rows of three with
// their cached icons, drawn into PNG frames; taps going to the URL opener; the gift page;
// the tell-a-friend mail arriving at a loopback SMTP server.
#include "online/grid/AppsGridController.h"
#include "online/grid/AppsGridNews.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Settings.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "platform/ui/render/SoftwareRenderer.h"
#include "tests/online/grid/ServicePeer.h"
#include "tests/support/net/SmtpServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using servicepeer::kFeedPath;
using testnet::Answer;

namespace {

constexpr char kTabletFeedPath[] = "/rest/yabblers/v1/iPad/";

// Red values of the icons, one per application; the grid sorts them by position.
struct App {
    const char* id;
    int position;
    uint8_t red;
};
const std::vector<App> kApps = {{"jibberloo", 9, 200}, {"fizzbuzz", 1, 40}, {"wobble", 2, 60},
                                {"zing", 3, 80},       {"plonk", 4, 100},   {"quark", 5, 120},
                                {"blip", 6, 140}};

class GridScreenTest : public servicepeer::ServiceTest, public AppsGridControllerDelegate {
  protected:
    GridScreenTest() {
        plat::Paths::setBundleDirectory(JIB_TEST_BUNDLE_DIR);
        for (const App& app : kApps)
            server.answer(std::string("/icons/") + app.id + ".png",
                          Answer::text(servicepeer::pngBytes(app.red, 57)));
        serveFeed(0.99, "Jibberloo Deluxe");
        plat::Analytics::shared().startSession("account", "00112233445566778899aabbccddeeff", eventsFile);
    }

    // The own entry's price and long title; the rest as in kApps.
    void serveFeed(double ownPrice, const std::string& ownDescription, const std::string& ownTitle = "Jib") {
        nlohmann::json friends = nlohmann::json::array();
        for (const App& app : kApps) {
            const bool own = std::string(app.id) == "jibberloo";
            friends.push_back({{"friendId", app.id},
                               {"position", app.position},
                               {"title", own ? ownTitle : std::string(app.id)},
                               {"description", own ? ownDescription : ""},
                               {"storeUrl", std::string("http://store.example/") + app.id +
                                                "?id=" + std::to_string(app.red) + "&mt=8"},
                               {"iconUrl", server.url(std::string("/icons/") + app.id + ".png")},
                               {"price", own ? ownPrice : 0.0}});
        }
        const nlohmann::json feed = {{"friendsList", friends},
                                     {"giftUrl", "http://store.example/gift?app=%@"}};
        server.answer(kFeedPath, Answer::json(feed.dump()));
        server.answer(kTabletFeedPath, Answer::json(feed.dump()));
    }

    // The feed and its icons fetched and cached, then the screen presented over a host.
    std::shared_ptr<AppsGridController> open(bool tablet = false) {
        plat::Device::setTablet(tablet);
        AppsGridNews::sharedAppsGridNews().getGridItems();
        state.runFor(1.0);
        window = std::make_shared<plat::Window>();
        window->makeKeyAndVisible();
        host = std::make_shared<plat::ViewController>();
        window->setRootViewController(host);
        std::shared_ptr<AppsGridController> grid = AppsGridController::init();
        grid->setDelegate(this);
        if (tablet) grid->setModalPresentationStyle(plat::ModalPresentationStyle::FormSheet);
        host->presentModalViewController(grid, false);
        plat::Application::sharedApplication().layoutIfNeeded();
        return grid;
    }

    plat::Image frame(const std::string& name) {
        plat::Application::sharedApplication().layoutIfNeeded();
        plat::SoftwareRenderer renderer(plat::sdl_ttf::makeTextRasterizer());
        plat::Image image = renderer.renderImage(*window);
        plat::writePngFile(image, testenv::makeScratchDir("grid-frames") + "/" + name + ".png");
        return image;
    }

    static AppsGridItemView& itemView(AppsGridController& grid, int row, int column) {
        auto* cell = dynamic_cast<AppsGridRowCell*>(grid.tableView()->cellForRowAtIndexPath({0, row}));
        EXPECT_NE(cell, nullptr) << "row " << row;
        return *cell->itemViews()[size_t(column)];
    }
    // A tap on the middle of `view`, as the window delivers it.
    void tap(const plat::View& view) {
        const plat::Rect r = view.convertRectTo(view.bounds(), nullptr);
        const plat::Point at{r.midX(), r.midY()};
        plat::Application::sharedApplication().sendTouches({{3, plat::TouchPhase::Began, at}});
        plat::Application::sharedApplication().sendTouches({{3, plat::TouchPhase::Ended, at}});
    }

    std::vector<nlohmann::json> events() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(eventsFile);
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const nlohmann::json& e : events())
            names.push_back(e.value("event", ""));
        return names;
    }

    void appGridDidClose() override { ++closed; }

    static uint8_t redOf(const std::string& title) {
        for (const App& app : kApps)
            if (title == app.id || (title == "Jib" && std::string(app.id) == "jibberloo")) return app.red;
        return 0;
    }

    std::string eventsFile = testenv::makeScratchDir("grid-events") + "/events.jsonl";
    std::shared_ptr<plat::Window> window;
    std::shared_ptr<plat::ViewController> host;
    int closed = 0;
};

// Seven applications make three rows, this one first, the last row with one icon. Each
// icon is drawn from the cache with round corners above its title; an installed
// application has the check mark, this one the gift button instead.
TEST_F(GridScreenTest, ShowsTheApplicationsInRowsOfThreeWithTheirIconsAndMarks) {
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        opener.setHandledSchemes({"wobble", "jibberloo"});
        const std::shared_ptr<AppsGridController> grid = open(tablet);
        ASSERT_EQ(grid->gridItems().size(), 7u);
        EXPECT_EQ(grid->lblTitle()->text(), "Yabblers Collection");
        EXPECT_EQ(grid->btnClose()->currentTitle(), "Close");
        ASSERT_EQ(grid->tableView()->numberOfRowsInSection(0), 3);
        EXPECT_EQ(grid->tableView()->rectForRowAtIndexPath({0, 1}).height(), tablet ? 134.0 : 96.0);

        const plat::Image image = frame(tablet ? "grid-tablet" : "grid-phone");
        const std::vector<const char*> order = {"Jib",   "fizzbuzz", "wobble", "zing",
                                                "plonk", "quark",    "blip"};
        for (size_t i = 0; i < order.size(); ++i) {
            AppsGridItemView& view = itemView(*grid, int(i / 3), int(i % 3));
            SCOPED_TRACE(order[i]);
            EXPECT_FALSE(view.isHidden());
            EXPECT_EQ(view.iconLabel().text(), order[i]);
            EXPECT_EQ(view.frame().width(), tablet ? 180.0 : 107.0);
            // The icon, shown 1:1 in the middle of its button, in its own colour; its
            // corner cut away.
            const plat::Rect button = view.iconButton().convertRectTo(view.iconButton().bounds(), nullptr);
            const double side = std::min(button.width(), button.height());
            const plat::Rect icon(button.midX() - side / 2, button.midY() - side / 2, side, side);
            const plat::Rgba middle = image.rgba(int(icon.midX()), int(icon.midY()));
            EXPECT_EQ(middle.r, redOf(order[i]));
            EXPECT_NEAR(middle.g, 20, 1);
            EXPECT_NEAR(middle.b, 30, 1);
            const plat::Rgba corner = image.rgba(int(icon.minX()) + 1, int(icon.minY()) + 1);
            EXPECT_NE(corner, middle) << "the corner is rounded off";
            const bool own = i == 0, installed = std::string(order[i]) == "wobble";
            EXPECT_EQ(!view.imgCheck().isHidden(), installed);
            EXPECT_EQ(view.giftButton() != nullptr && !view.giftButton()->isHidden(), own);
        }
        for (const int column : {1, 2})
            EXPECT_TRUE(itemView(*grid, 2, column).isHidden());
        // Rows are not divided by lines: the screen's black shows at a row's foot.
        const plat::Rect row = itemView(*grid, 0, 0).convertRectTo(itemView(*grid, 0, 0).bounds(), nullptr);
        EXPECT_EQ(image.rgba(int(row.minX()) + 2, int(row.maxY()) - 1), (plat::Rgba{0, 0, 0, 255}));
        // Red grows with the position, the own application first.
        const plat::Rect first = itemView(*grid, 0, 1)
                                     .iconButton()
                                     .convertRectTo(itemView(*grid, 0, 1).iconButton().bounds(), nullptr);
        EXPECT_EQ(image.rgba(int(first.midX()), int(first.midY())).r, 40);
        grid->closeGrid();
        state.runFor(0.1);
        plat::Device::setTablet(false);
    }
    EXPECT_EQ(closed, 2);
}

// A feed whose icons are 4000x4000 pixels (2.2 KB each): every cell keeps its icon, and the
// round copy it shows, at the size the icon is shown at, in the icon's colour; an icon
// that is a CMYK JPEG shows in its own colours too.
TEST_F(GridScreenTest, IconsAreKeptAtTheSizeOfTheirCellWhateverTheirPictures) {
    const std::string huge = servicepeer::hugeFlatPng(90);
    for (const App& app : kApps)
        server.answer(std::string("/icons/") + app.id + ".png", Answer::text(huge));
    server.answer("/icons/zing.png", Answer::text(servicepeer::cmykJpeg(20, 40, 210, 300, 300)));
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        const std::shared_ptr<AppsGridController> grid = open(tablet);
        const plat::Image image = frame(tablet ? "huge-icons-tablet" : "huge-icons-phone");
        const int side = tablet ? 72 : 57;
        for (int i = 0; i < 7; ++i) {
            AppsGridItemView& view = itemView(*grid, i / 3, i % 3);
            SCOPED_TRACE(view.iconLabel().text());
            const bool cmyk = view.iconLabel().text() == "zing";
            const plat::ImageRef icon = view.gridItem()->iconImage();
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->width(), side);
            EXPECT_EQ(icon->height(), side);
            const plat::ImageRef shown = view.iconButton().currentImage();
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->width(), side);
            EXPECT_EQ(shown->height(), side);
            const plat::Rect button = view.iconButton().convertRectTo(view.iconButton().bounds(), nullptr);
            const plat::Rgba middle = image.rgba(int(button.midX()), int(button.midY()));
            const plat::Rgba want = cmyk ? plat::Rgba{20, 40, 210, 255} : plat::Rgba{90, 20, 30, 255};
            EXPECT_NEAR(middle.r, want.r, cmyk ? 10 : 0);
            EXPECT_NEAR(middle.g, want.g, cmyk ? 10 : 0);
            EXPECT_NEAR(middle.b, want.b, cmyk ? 10 : 0);
        }
        grid->closeGrid();
        state.runFor(0.1);
        plat::Device::setTablet(false);
    }
}

// A tap on an icon opens the store page of an application that is not installed, this
// application's own icon closes the grid; both are counted with where they lead.
TEST_F(GridScreenTest, IconTapsOpenTheStorePageOrCloseTheGrid) {
    const std::shared_ptr<AppsGridController> grid = open();
    tap(itemView(*grid, 0, 1).iconButton());
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"http://store.example/fizzbuzz?id=40&mt=8"}));
    EXPECT_EQ(closed, 0);
    tap(itemView(*grid, 0, 0).iconButton());
    state.runFor(0.1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(host->modalViewController(), nullptr);
    EXPECT_EQ(opener.opened().size(), 1u);
    const std::vector<nlohmann::json> sent = events();
    std::vector<std::string> locations;
    for (const nlohmann::json& e : sent)
        if (e.value("event", "") == "GridIcon") locations.push_back(e["args"].value("appLocation", ""));
    EXPECT_EQ(locations, (std::vector<std::string>{"store", "device"}));
    EXPECT_EQ(eventNames().front(), "ButtonShowGrid");
    EXPECT_EQ(eventNames().back(), "ButtonCloseGrid");
}

// A priced application's gift button opens the store's gift page with its store id.
TEST_F(GridScreenTest, TheGiftButtonOfAPricedApplicationOpensTheGiftPage) {
    const std::shared_ptr<AppsGridController> grid = open();
    plat::Button* gift = itemView(*grid, 0, 0).giftButton();
    ASSERT_NE(gift, nullptr);
    EXPECT_EQ(gift->currentImage()->width(), 40);
    tap(*gift);
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"http://store.example/gift?app=200"}));
    EXPECT_EQ(host->modalViewController(), grid.get()) << "no mail";
    const std::vector<std::string> names = eventNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "GridGiftAnApp"), names.end());
}

// A free application's gift button writes the tell-a-friend mail, which reaches the
// outgoing server with the feed's texts escaped in its HTML; the composer goes 0.5 s
// after the result.
TEST_F(GridScreenTest, TheTellAFriendMailArrivesWithTheFeedTextsEscaped) {
    testnet::SmtpServer smtp(testnet::SmtpServer::Security::StartTls);
    std::ofstream(plat::Settings::shared().path())
        << R"({"mail": {"smtp_url": ")" + smtp.url() + R"(", "from": "player@home.example"}})";
    plat::Settings::shared().reload();
    serveFeed(0, "Jibberloo Deluxe", R"(Jib <b>&</b> "Co")");
    const std::shared_ptr<AppsGridController> grid = open();
    plat::Button* gift = itemView(*grid, 0, 0).giftButton();
    ASSERT_NE(gift, nullptr);
    tap(*gift);
    auto* composer = dynamic_cast<plat::MailComposeViewController*>(grid->modalViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->modalTransitionStyle(), plat::ModalTransitionStyle::FlipHorizontal);
    composer->toField()->setText("friend@mail.example");
    composer->send();
    state.runFor(0.1);
    const std::vector<testnet::SmtpMessage> messages = smtp.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].recipients, std::vector<std::string>{"friend@mail.example"});
    const std::string& data = messages[0].data;
    EXPECT_NE(data.find("Subject: Check out Jibberloo Deluxe"), std::string::npos) << data;
    EXPECT_NE(data.find("Content-Type: text/html"), std::string::npos) << data;
    const std::string store = "http://store.example/jibberloo?id=200&amp;mt=8";
    EXPECT_NE(data.find(R"(<p><img src=")" + server.url("/icons/jibberloo.png") +
                        R"(">Jib &lt;b&gt;&amp;&lt;/b&gt; &quot;Co&quot;</p><p><a href=")" + store + R"(">)" +
                        store + "</a></p>"),
              std::string::npos)
        << data;
    EXPECT_EQ(data.find("<b>"), std::string::npos);

    EXPECT_EQ(grid->modalViewController(), composer) << "still up right after the result";
    state.runFor(0.5);
    EXPECT_EQ(grid->modalViewController(), nullptr);
    const std::vector<std::string> names = eventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "GridGiftAnApp"), 0) << "a free application has no gift";
    EXPECT_EQ(std::count(names.begin(), names.end(), "GridTellAFriendClick"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "GridTellAFriendEmailSent"), 1);
}

// A tell-a-friend mail the server refuses is said in an alert over the composer, which
// stays with what the user typed; Send then reaches a server that answers.
TEST_F(GridScreenTest, ARefusedTellAFriendMailKeepsTheComposerToSendAgain) {
    const auto useServer = [](const testnet::SmtpServer& smtp) {
        std::ofstream(plat::Settings::shared().path())
            << R"({"mail": {"smtp_url": ")" + smtp.url() + R"(", "from": "player@home.example"}})";
        plat::Settings::shared().reload();
    };
    testnet::SmtpServer refusing;
    refusing.answer(testnet::SmtpServer::Stage::RcptTo, "550 5.1.1 No such mailbox");
    useServer(refusing);
    serveFeed(0, "Jibberloo Deluxe");
    const std::shared_ptr<AppsGridController> grid = open();
    tap(*itemView(*grid, 0, 0).giftButton());
    auto* composer = dynamic_cast<plat::MailComposeViewController*>(grid->modalViewController());
    ASSERT_NE(composer, nullptr);
    composer->toField()->setText("friend@mail.example");
    composer->send();
    state.runFor(1.0);
    std::string said;
    for (const auto& view : window->subviews())
        if (auto* alert = dynamic_cast<plat::AlertView*>(view.get()); alert != nullptr && alert->isVisible())
            said = alert->message();
    EXPECT_NE(said.find("550 5.1.1 No such mailbox"), std::string::npos) << said;
    ASSERT_EQ(grid->modalViewController(), composer) << "the composer stays";
    EXPECT_EQ(composer->toField()->text(), "friend@mail.example");

    testnet::SmtpServer answering;
    useServer(answering);
    composer->send();
    state.runFor(0.6);
    EXPECT_EQ(answering.messages().size(), 1u);
    EXPECT_EQ(grid->modalViewController(), nullptr);
}

// Without an outgoing mail server the gift button of a free application only says so.
TEST_F(GridScreenTest, WithoutAMailServerTheMailIsRefusedWithAnAlert) {
    serveFeed(0, "Jibberloo Deluxe");
    const std::shared_ptr<AppsGridController> grid = open();
    tap(*itemView(*grid, 0, 0).giftButton());
    EXPECT_EQ(grid->modalViewController(), nullptr);
    bool alerted = false;
    for (const auto& view : window->subviews())
        if (auto* alert = dynamic_cast<plat::AlertView*>(view.get())) {
            // kCannotSendMessage, then what the user sets to send mail.
            const std::string& message = alert->message();
            alerted = alerted ||
                      message.rfind(std::string(AppsGridController::kCannotSendMessage) + "\n\n", 0) == 0;
            EXPECT_NE(message.find("Set \"mail.smtp_url\" (your mail server, smtps://host:port) and "
                                   "\"mail.from\" (your address)"),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find(plat::Settings::shared().path()), std::string::npos) << message;
        }
    EXPECT_TRUE(alerted);
}

// An icon that arrives after its view went on to show another application is kept in the
// cache for later but not shown in that view.
TEST_F(GridScreenTest, AnIconArrivingAfterItsViewWasReusedIsCachedButNotShown) {
    const std::string late = server.url("/icons/fizzbuzz.png"), cached = server.url("/icons/wobble.png");
    AppsGridNews::getGridImage(
        cached, [](AsyncHttpRequest& r) { AppsGridNews::sharedAppsGridNews().iconLoadCallback(r); });
    state.runFor(0.5);
    ASSERT_NE(AppsGridNews::getGridImage(cached, nullptr), nullptr);

    auto item = [](const std::string& scheme, const std::string& icon) {
        std::shared_ptr<AppsGridItem> made = AppsGridItem::initWithAppDeviceUrl(scheme + "://");
        made->setIconURL(icon);
        made->setTitle(scheme);
        return made;
    };
    const std::shared_ptr<AppsGridItem> first = item("fizzbuzz", late), second = item("wobble", cached);
    const std::shared_ptr<AppsGridItemView> view = AppsGridItemView::initWithFrame(plat::Rect(0, 0, 107, 96));
    view->setGridItem(first);
    EXPECT_EQ(view->iconButton().currentImage(), nullptr) << "being fetched";
    view->setGridItem(second);
    state.runFor(0.5);
    EXPECT_EQ(server.count("/icons/fizzbuzz.png"), 1u);
    EXPECT_EQ(first->iconImage(), nullptr);
    ASSERT_NE(AppsGridNews::getGridImage(late, nullptr), nullptr) << "cached for later";
    const plat::ImageRef shown = view->iconButton().currentImage();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->rgba(28, 28).r, 60) << "still the second application's icon";
    EXPECT_EQ(view->iconLabel().text(), "wobble");
}

// A table given to a shown grid takes its rows at once; the one it replaces, which may
// outlive the grid, no longer points at it.
TEST_F(GridScreenTest, AReplacedTableLetsGoOfTheGrid) {
    std::shared_ptr<AppsGridController> grid = open();
    const std::shared_ptr<plat::TableView> old = grid->tableView();
    const auto table = std::make_shared<plat::TableView>(old->frame());
    grid->setTableView(table);
    EXPECT_EQ(old->dataSource(), nullptr);
    EXPECT_EQ(old->delegate(), nullptr);
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(), 96.0);
    grid->closeGrid();
    state.runFor(0.1);
    grid.reset();
    EXPECT_EQ(table->dataSource(), nullptr) << "the grid has gone";
}

} // namespace
