/*
 * Drives a web view against a loopback test server and checks loading, input, redirects, failures,
 * rendering and layout scale. Each test gives the server its answers and calls loadRequest or
 * loadHTMLString. It calls settle() before checking, then reads delegate.log, which holds entries
 * such as "ask other <url>", "ask link <url>", "start", "finish" and "fail <domain> <code>" in the
 * order they happened. Rendering tests draw the window with a SoftwareRenderer and test pixel
 * colours at known points of a zero-margin page. Tests that change the bundle directory or the
 * installed page engine set it back before they end, so later tests see neither change.
 */
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageDrawing.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/render/SoftwareRenderer.h"
#include "tests/platform/ui/web/WebFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using testnet::Answer;
using testnet::TestServer;
using webtest::WebFixture;

namespace {

// Wraps Answer::text as an HTML answer and sets the given header fields, which are empty unless
// the caller passes some, such as the Set-Cookie of the form test.
Answer html(std::string body, testnet::Fields headers = {}) {
    Answer answer = Answer::text(std::move(body));
    answer.contentType = "text/html";
    answer.headers = std::move(headers);
    return answer;
}

// Each test gets its own TestServer, and its pages' URLs come from server.url.
class WebViewTest : public ::testing::Test, public WebFixture {
  protected:
    TestServer server;
};

TEST_F(WebViewTest, TappedLinkAsksTheDelegateAndLoadsThePageAtTheScrolledPlace) {
    server.answer("/page", html("<html><head><title>First</title></head><body style=\"margin:0\">"
                                "<div style=\"height:1000px\">top</div>"
                                "<a href=\"/second\" style=\"display:block;height:40px\">Second</a>"
                                "<div style=\"height:1000px\"></div></body></html>"));
    server.answer("/second", html("<title>Second</title><p>The second page"));
    web->loadRequest(plat::URLRequest(server.url("/page")));
    settle();
    // A load started from code is asked of the delegate as "other", not as a link, before "start"
    // and "finish".
    ASSERT_EQ(delegate.log,
              (std::vector<std::string>{"ask other " + server.url("/page"), "start", "finish"}));
    EXPECT_EQ(web->title(), "First");
    // Content height 1000 + 40 + 1000 = 2040 points, because the body has no margin.
    EXPECT_NEAR(web->contentSize().height, 2040.0, 1.0);

    // A drag scrolls and taps nothing; the page cannot scroll past its end.
    screen.drag({{160, 400}, {160, 300}, {160, 100}});
    // The drag moves 100 points, then 200 more, from y 400 to y 100, so the offset is 300.
    EXPECT_NEAR(web->contentOffset(), 300.0, 0.5);
    web->setContentOffset(5000.0);
    // The offset is clamped to content height minus the 480 points of view height this test
    // expects: 2040 - 480 = 1560.
    EXPECT_NEAR(web->contentOffset(), 2040.0 - 480.0, 1.0);
    web->setContentOffset(800.0);
    settle();
    // Neither the drag nor the offset changes may reach the link.
    EXPECT_EQ(server.count("/second"), 0u);

    // At offset 800 the link's 1000...1040 shows at 200...240 on the screen, so y 220 lies inside
    // it.
    screen.tap({30, 220}); // the link stands at 1000...1040 of the page
    settle();
    EXPECT_EQ(delegate.log,
              (std::vector<std::string>{"ask other " + server.url("/page"), "start", "finish",
                                        "ask link " + server.url("/second"), "start", "finish"}));
    EXPECT_EQ(server.count("/second"), 1u);
    EXPECT_EQ(web->title(), "Second");
    // The new page opens at its top, whatever offset the old page had.
    EXPECT_EQ(web->contentOffset(), 0.0);
}

TEST_F(WebViewTest, LinkTheDelegateRefusesIsNotLoaded) {
    server.answer(
        "/page",
        html("<body style=\"margin:0\"><a href=\"/away\" style=\"display:block;height:40px\">x</a>"));
    // The delegate refuses only link clicks. The load from code still goes through.
    delegate.allow = [](const plat::URLRequest&, plat::WebViewNavigationType type) {
        return type != plat::WebViewNavigationType::LinkClicked;
    };
    web->loadRequest(plat::URLRequest(server.url("/page")));
    settle();
    // The link is a 40-point block at the page's top, so (10, 20) hits it.
    screen.tap({10, 20});
    settle();
    EXPECT_EQ(delegate.log.back(), "ask link " + server.url("/away"));
    EXPECT_EQ(server.count("/away"), 0u);
    // The refused link leaves no load running.
    EXPECT_FALSE(web->isLoading());
}

// name becomes the instantiated test's suffix. method and enctype are written into the form's
// attributes, and the empty enctype goes with GET.
struct FormCase {
    const char* name;
    const char* method;
    const char* enctype;
};

class WebFormTest : public WebViewTest, public ::testing::WithParamInterface<FormCase> {};

// The form's fields are typed into through the keyboard, the first of two submit buttons
// is tapped, and the server sees the typed values, the hidden field, the button pressed
// and the cookie the form's page set.
TEST_P(WebFormTest, SubmittedFormReachesTheServerWithTypedValuesAndCookies) {
    const FormCase& c = GetParam();
    server.answer(
        "/form",
        html(std::string("<body style=\"margin:0\"><form method=\"") + c.method +
                 "\" action=\"/login\" enctype=\"" + c.enctype +
                 "\">"
                 "<input type=\"text\" name=\"user\" style=\"display:block;width:200px;height:30px\">"
                 "<input type=\"password\" name=\"pass\" "
                 "style=\"display:block;width:200px;height:30px\">"
                 "<input type=\"hidden\" name=\"token\" value=\"t 1&amp;2\">"
                 "<input type=\"submit\" name=\"go\" value=\"Sign in\" "
                 "style=\"display:block;width:200px;height:40px\">"
                 "<input type=\"submit\" name=\"other\" value=\"Other\" "
                 "style=\"display:block;width:200px;height:40px\">"
                 "</form>",
             {{"Set-Cookie", "session=abc; Path=/"}}));
    server.answer("/login", html("<title>Welcome</title>"));
    web->loadRequest(plat::URLRequest(server.url("/form")));
    settle();

    // Only the text and password inputs count here. The hidden and submit inputs are not among
    // them.
    const auto& fields = web->formTextFields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_FALSE(fields[0]->isSecureTextEntry());
    EXPECT_TRUE(fields[1]->isSecureTextEntry());
    // The tap focuses the field, and insertText then types into the focused one.
    screen.tap(uitest::Screen::centreOf(*fields[0]));
    screen.app().insertText("Ann");
    screen.tap(uitest::Screen::centreOf(*fields[1]));
    screen.app().insertText("secret 1");
    EXPECT_EQ(fields[0]->text(), "Ann");
    // Twenty points below the password field lies the first submit button, 40 points tall and
    // directly under it. That makes "go" the button pressed, not "other".
    screen.tap({100, fields[1]->frame().maxY() + 20});
    settle();

    ASSERT_EQ(server.count("/login"), 1u);
    // Only the prefix is compared, because a GET form adds its query to the URL.
    EXPECT_EQ(delegate.asked.back().url.substr(0, server.url("/login").size()), server.url("/login"));
    EXPECT_EQ(delegate.log.back(), "finish");
    EXPECT_NE(std::find(delegate.log.begin(), delegate.log.end(), "ask form " + delegate.asked.back().url),
              delegate.log.end());
    EXPECT_EQ(web->title(), "Welcome");
    testnet::Received got;
    // If /login were asked twice, the last request received is the one checked.
    for (const auto& r : server.received())
        if (r.path == "/login") got = r;
    EXPECT_EQ(got.method, c.method == std::string("get") ? "GET" : "POST");
    ASSERT_TRUE(got.header("Cookie"));
    EXPECT_NE(got.header("Cookie")->find("session=abc"), std::string::npos);
    // Spaces become "+" and the "&" in the token becomes "%26". Only the pressed button's name and
    // value are included, in document order.
    const std::string encoded = "user=Ann&pass=secret+1&token=t+1%262&go=Sign+in";
    if (std::string(c.method) == "get") {
        EXPECT_EQ(got.query, encoded);
    } else if (std::string(c.enctype) == "multipart/form-data") {
        std::vector<std::pair<std::string, std::string>> parts;
        for (const auto& p : got.parts)
            parts.emplace_back(p.name, p.content);
        // Multipart parts carry the raw values, with no escaping.
        EXPECT_EQ(parts, (std::vector<std::pair<std::string, std::string>>{
                             {"user", "Ann"}, {"pass", "secret 1"}, {"token", "t 1&2"}, {"go", "Sign in"}}));
    } else {
        EXPECT_EQ(got.body, encoded);
        EXPECT_EQ(got.header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
    }
}

// The three cases give the test names urlencoded, multipart and query.
INSTANTIATE_TEST_SUITE_P(
    Encodings, WebFormTest,
    ::testing::Values(FormCase{"urlencoded", "post", "application/x-www-form-urlencoded"},
                      FormCase{"multipart", "post", "multipart/form-data"}, FormCase{"query", "get", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebViewTest, RedirectToACustomSchemeIsPutToTheDelegateAndStopsWhenRefused) {
    server.answer("/shown", html("<title>Shown</title>"));
    server.answer("/go", Answer::redirect("fbconnect://success?token=1"));
    web->loadRequest(plat::URLRequest(server.url("/shown")));
    settle();
    // Only the entries of the /go load are compared.
    delegate.log.clear();
    // rfind at position 0 is a prefix test. Every URL starting with "fbconnect:" is refused.
    delegate.allow = [](const plat::URLRequest& request, plat::WebViewNavigationType) {
        return request.url.rfind("fbconnect:", 0) != 0;
    };
    web->loadRequest(plat::URLRequest(server.url("/go")));
    settle();
    // Each redirect target is asked of the delegate. Refusing it ends the load with a failure and
    // no "finish".
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"ask other " + server.url("/go"), "start",
                                                      "ask other fbconnect://success?token=1",
                                                      "fail WebKitErrorDomain 102"}));
    EXPECT_FALSE(web->isLoading());
    // The refused load leaves the page shown before it in place.
    EXPECT_EQ(web->title(), "Shown");

    // The next page loads: the refused redirect's exchange, cancelled after it had ended,
    // takes no later exchange with it (they often share an address).
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        web->loadRequest(plat::URLRequest(server.url("/go")));
        settle();
        delegate.log.clear();
        web->loadRequest(plat::URLRequest(server.url("/shown")));
        settle();
        // Each round's plain load must still complete after a refused redirect.
        EXPECT_EQ(delegate.log.back(), "finish");
    }
}

TEST_F(WebViewTest, RedirectsAreFollowedAfterTheDelegateAgreesAndPostsBecomeGets) {
    // A 303 turns the POST into a GET. The 302's relative "final?x=1" resolves against /r2 to
    // /final?x=1.
    server.answer("/r1", Answer::redirect("/r2", 303));
    server.answer("/r2", Answer::redirect("final?x=1", 302));
    server.answer("/final", html("<title>Final</title>"));
    plat::URLRequest post(server.url("/r1"));
    post.method = "POST";
    post.body = "a=1";
    post.setValue("application/x-www-form-urlencoded", "Content-Type");
    web->loadRequest(post);
    settle();
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"ask other " + server.url("/r1"), "start",
                                                      "ask other " + server.url("/r2"),
                                                      "ask other " + server.url("/final?x=1"), "finish"}));
    EXPECT_EQ(web->title(), "Final");
    // The request the view ends on is the GET of the last redirect, not the original POST.
    EXPECT_EQ(web->request().method, "GET");
    for (const auto& r : server.received())
        if (r.path == "/final") {
            EXPECT_EQ(r.method, "GET");
        }
}

// A page the web view follows on its own: never from https to plain http, and a form's
// body kept by a 307 never to another server.
TEST_F(WebViewTest, RedirectsGoNeitherToHttpFromHttpsNorWithAFormToAnotherServer) {
    testnet::TestServer tls(testnet::TestServer::Scheme::Https);
    testnet::TestServer elsewhere;
    // Every path asked of this server gets the same page, so the test can see whatever reaches it.
    elsewhere.answerOthers([](const testnet::Received&) { return html("<title>Elsewhere</title>"); });
    tls.answer("/down", Answer::redirect(elsewhere.url("/page"), 302));
    server.answer("/login", Answer::redirect(elsewhere.url("/login"), 307));
    server.answer("/logged-in", Answer::redirect(elsewhere.url("/welcome"), 303));
    plat::URLRequest form(server.url("/login"));
    form.method = "POST";
    form.body = "email=a%40b.example&pass=secret";
    form.setValue("application/x-www-form-urlencoded", "Content-Type");
    // This copies the form's method, body and Content-Type and changes only the URL, which answers
    // with a 303.
    plat::URLRequest formThenGet = form;
    formThenGet.url = server.url("/logged-in");
    const struct {
        plat::URLRequest request;
        std::string last;
    } cases[] = {
        {plat::URLRequest(tls.url("/down")), "fail URLErrorDomain -1022"},
        {form, "fail URLErrorDomain -1010"},
        {formThenGet, "finish"}, // the form's body stays behind: a page elsewhere may follow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.url);
        delegate.log.clear();
        web->loadRequest(c.request);
        settle();
        EXPECT_EQ(delegate.log.back(), c.last);
    }
    for (const auto& got : elsewhere.received())
        EXPECT_EQ(got.path, "/welcome") << "only the page after the form's GET arrived there";
    // The https downgrade and the 307 form never reached the other server. Only the 303's GET did.
    EXPECT_EQ(elsewhere.received().size(), 1u);
}

TEST_F(WebViewTest, FailedLoadsReachTheDelegateAndLeaveThePage) {
    testnet::RefusedPort refused;
    const std::string bundle = scope.folder() + "/bundle";
    std::filesystem::create_directories(bundle);
    plat::Paths::setBundleDirectory(bundle);
    std::ofstream(scope.folder() + "/outside.html") << "<title>Outside</title>";
    server.answer("/shown", html("<title>Shown</title>"));
    struct Case {
        std::string url;
        std::string failure;
    };
    // A refused port, files outside the bundle (directly or through ".."), a missing bundle file
    // and an unsupported scheme each fail with their own code.
    const Case cases[] = {
        {refused.url("/x"), "fail URLErrorDomain -1004"},
        {"file://" + scope.folder() + "/outside.html", "fail URLErrorDomain -1102"},
        {"file://" + bundle + "/../outside.html", "fail URLErrorDomain -1102"},
        {"file://" + bundle + "/missing.html", "fail URLErrorDomain -1100"},
        {"ftp://files.example/x.html", "fail URLErrorDomain -1002"},
    };
    web->loadRequest(plat::URLRequest(server.url("/shown")));
    settle();
    for (const Case& c : cases) {
        delegate.log.clear();
        web->loadRequest(plat::URLRequest(c.url));
        settle();
        EXPECT_EQ(delegate.log, (std::vector<std::string>{"ask other " + c.url, "start", c.failure}))
            << c.url;
        // A failed load leaves the page shown before it.
        EXPECT_EQ(web->title(), "Shown") << c.url;
    }
    // This puts the bundle directory back so later tests do not resolve file URLs against this
    // scope's folder.
    plat::Paths::setBundleDirectory("");
}

TEST_F(WebViewTest, BundlePageAndItsPictureLoadThroughFileURLs) {
    // The bundle's name holds a space, so the page URL below must spell it as "%20".
    const std::string bundle = scope.folder() + "/my bundle";
    std::filesystem::create_directories(bundle);
    plat::Paths::setBundleDirectory(bundle);
    plat::Image green(10, 10);
    plat::fillRect(green, green.bounds(), plat::premultipliedPixel(0, 1, 0, 1));
    plat::writePngFile(green, bundle + "/green.png");
    std::ofstream(bundle + "/page.html") << "<body style=\"margin:0;background:#fff\"><img src=\"green.png\" "
                                            "width=\"40\" height=\"40\"></body>";
    // This keeps the path up to the space and appends "%20bundle". The view must decode the escape
    // to find the folder.
    web->loadRequest(
        plat::URLRequest("file://" + bundle.substr(0, bundle.find(' ')) + "%20bundle/page.html"));
    settle();
    EXPECT_EQ(delegate.log.back(), "finish");
    plat::SoftwareRenderer renderer(text);
    const plat::Image shot = renderer.renderImage(*screen.window);
    // (20, 20) lies inside the 40 by 40 picture, drawn green at the page's top-left corner.
    EXPECT_EQ(shot.rgba(20, 20), (plat::Rgba{0, 255, 0, 255}));
    // Column 60 is right of the picture, where the white body shows.
    EXPECT_EQ(shot.rgba(60, 20), (plat::Rgba{255, 255, 255, 255}));
    plat::Paths::setBundleDirectory("");
}

// Counts the pixels of a colour close to `want` in a rectangle of the shot.
int countNear(const plat::Image& shot, plat::PixelRect r, plat::Rgba want) {
    int count = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const plat::Rgba p = shot.rgba(x, y);
            // Each channel may differ by up to 39 from the wanted value, which lets through the
            // blended pixels at the edges of text and scaled pictures.
            if (std::abs(p.r - want.r) < 40 && std::abs(p.g - want.g) < 40 && std::abs(p.b - want.b) < 40)
                ++count;
        }
    return count;
}

TEST_F(WebViewTest, RenderedPageShowsBoxesTextAndNetworkPicturesWhereTheyBelong) {
    plat::Image green(8, 8);
    plat::fillRect(green, green.bounds(), plat::premultipliedPixel(0, 1, 0, 1));
    const std::vector<uint8_t> png = plat::encodePng(green);
    Answer picture = Answer::text(std::string(png.begin(), png.end()));
    picture.contentType = "image/png";
    server.answer("/pic.png", picture);
    // The base URL is the server's, so the relative "pic.png" is fetched from it.
    web->loadHTMLString("<body style=\"margin:0;background:#ffffff\">"
                        "<div style=\"background:#0000ff;width:100px;height:50px\"></div>"
                        "<h1 style=\"margin:0;color:#ff0000;font-size:32px\">HHHH</h1>"
                        "<img src=\"pic.png\" width=\"64\" height=\"64\">"
                        "</body>",
                        server.url("/"));
    settle();
    EXPECT_EQ(delegate.log.back(), "finish");
    plat::SoftwareRenderer renderer(text);
    const plat::Image shot = renderer.renderImage(*screen.window);
    plat::writePngFile(shot, scope.folder() + "/page.png"); // to look at when this fails

    // (50, 25) is inside the 100 by 50 blue box, and (150, 25) is right of it.
    EXPECT_EQ(shot.rgba(50, 25), (plat::Rgba{0, 0, 255, 255}));
    EXPECT_EQ(shot.rgba(150, 25), (plat::Rgba{255, 255, 255, 255}));
    // The heading's ink lies in its line, left of where four letters end.
    const plat::PixelRect line{0, 50, 320, 38};
    // "HHHH" at 32 pixels inks the left 120 columns of the heading's line and nothing from column
    // 160 on.
    EXPECT_GT(countNear(shot, {0, 50, 120, 38}, {255, 0, 0, 255}), 100);
    EXPECT_EQ(countNear(shot, {160, 50, 160, 38}, {255, 0, 0, 255}), 0);
    // The blue box ends at row 50, so none of it shows in the heading's line.
    EXPECT_EQ(countNear(shot, line, {0, 0, 255, 255}), 0);
    // The picture, scaled to 64 points, below the heading.
    const int green64 = countNear(shot, {0, 88, 320, 100}, {0, 255, 0, 255});
    // A 64 by 64 picture has 4096 pixels. The lower bound leaves room for edge pixels outside the
    // colour tolerance.
    EXPECT_GT(green64, 64 * 60);
    EXPECT_LE(green64, 64 * 64);
}

// A page whose lines of text the view's bottom edge would cut shows the lines above it
// whole and leaves the cut one out until the wheel brings it into sight; pictures and the
// page's end are drawn to the edge.
TEST_F(WebViewTest, ALineTheBottomEdgeWouldCutIsLeftOutAndTheWheelScrolls) {
    std::string paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs += "<p style=\"margin:0\">Line " + std::to_string(i) + " of the page</p>";
    web->loadHTMLString("<body style=\"margin:0;font-size:16px;line-height:24px;color:#ffffff\">" +
                            paragraphs + "</body>",
                        server.url("/"));
    settle();
    // Black window and a clear view: the only white left is the text's ink.
    screen.window->setBackgroundColor(plat::Color::black());
    web->setBackgroundColor(plat::Color::clear());
    plat::SoftwareRenderer renderer(text);
    // Each call renders anew, so the count reflects the current scroll offset.
    const auto inkRows = [&](int top, int height) {
        return countNear(renderer.renderImage(*screen.window), {0, top, 320, height}, {255, 255, 255, 255});
    };
    // 480 points hold 20 lines of 24: each ends where the next begins, nothing is cut.
    EXPECT_GT(inkRows(456, 24), 0) << "the twentieth line, whole";
    // Scrolled by 12, the twenty-first line (468...492 on the screen) would be cut in half.
    plat::Application::sharedApplication().sendWheel({160, 240}, 0.3);
    // This test expects a wheel amount of 0.3 to scroll 12 points.
    ASSERT_NEAR(web->contentOffset(), 12.0, 0.01);
    // Rows 466...480 are where the cut twenty-first line would start at 468.
    EXPECT_EQ(inkRows(466, 14), 0) << "the cut line is left out";
    // The twentieth line, 456...480 of the page, shows at 444...468 after the scroll.
    EXPECT_GT(inkRows(444, 22), 0) << "the line above it shows";
    // A large wheel amount stops at the end: 40 lines of 24 points minus 480 gives 480.
    plat::Application::sharedApplication().sendWheel({160, 240}, 100);
    EXPECT_NEAR(web->contentOffset(), 40 * 24 - 480, 0.5) << "to the end";
    EXPECT_GT(inkRows(456, 24), 0) << "the last line";
}

} // namespace

namespace {

TEST(WebViewInterface, InterfaceFilesHoldWebViews) {
    uitest::Screen screen;
    // bindInterface names the outlet the JSON's "webView" entry fills.
    struct Owner : plat::InterfaceOwner {
        std::shared_ptr<plat::WebView> web;
        void bindInterface(plat::InterfaceBindings& bindings) override { bindings.outlet("webView", &web); }
    } owner;
    const auto loaded = plat::InterfaceLoader::loadText(
        R"({ "view": { "class": "View", "frame": [0, 0, 320, 480], "subviews": [
             { "class": "WebView", "outlet": "webView", "frame": [10, 20, 300, 400] } ] } })",
        "news.json", owner);
    // The loader created the WebView and stored it in the owner's outlet.
    ASSERT_TRUE(owner.web);
    EXPECT_EQ(owner.web->frame(), plat::Rect(10, 20, 300, 400));
    // The web view was added to the root view the loader returned.
    EXPECT_EQ(owner.web->superview(), loaded.view.get());
}

} // namespace

// The engine the view uses, noting the scale of each layout it is asked for.
struct CountingEngine : plat::WebPageEngine {
    // real is kept by reference and must outlive this wrapper.
    explicit CountingEngine(plat::WebPageEngine& real) : real(real) {}
    std::unique_ptr<plat::WebPageLayoutJob>
    layOut(plat::WebPageRequest request, std::function<void(plat::WebPageLayoutOutcome)> done) override {
        // The scale is noted before the layout is passed on, so scales lists every request in call
        // order, duplicates included.
        scales.push_back(request.scale);
        return real.layOut(std::move(request), std::move(done));
    }
    std::unique_ptr<plat::WebPagePainter> makePainter() override { return real.makePainter(); }
    plat::WebPageEngine& real;
    std::vector<double> scales;
};

TEST_F(WebViewTest, ANewScaleLaysThePageOutOnceAndTheSameScaleNotAgain) {
    // counting is a local, so the fixture's engine is reinstalled at the end, before counting
    // dies.
    CountingEngine counting(*engine);
    plat::installWebPageEngine(&counting);
    server.answer("/page", html("<title>Words</title><p>Words measured at the scale they are drawn at"));
    web->loadRequest(plat::URLRequest(server.url("/page")));
    settle();
    // The first load lays out once, at scale 1.0.
    ASSERT_EQ(counting.scales, std::vector<double>{1.0});
    plat::SoftwareRenderer renderer(text);
    // Three frames at 1.92 may ask for a new layout, but only once for that scale.
    for (int frame = 0; frame < 3; ++frame) {
        renderer.renderImage(*screen.window, 1.92);
        settle();
    }
    EXPECT_EQ(counting.scales, (std::vector<double>{1.0, 1.92}));
    // A view made now is laid out at once for the scale views were drawn at.
    auto second = std::make_shared<plat::WebView>(plat::Rect(0, 0, 320, 480));
    screen.window->addContentView(second);
    second->loadRequest(plat::URLRequest(server.url("/page")));
    settle();
    renderer.renderImage(*screen.window, 1.92);
    settle();
    // The new view is laid out directly at 1.92, without a 1.0 pass first.
    EXPECT_EQ(counting.scales, (std::vector<double>{1.0, 1.92, 1.92}));
    second->stopLoading();
    // This restores the fixture's engine so no later test uses the destroyed counting wrapper.
    plat::installWebPageEngine(engine.get());
}
