// Pages from the network that would crash or freeze the program (nesting deep enough to
// overflow the stack, layouts that double with each nested table, parser aborts, tables
// whose grids take gigabytes, style sheets whose matching takes minutes) are refused at once through the
// delegate, and pages near the limits still show.
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/render/SoftwareRenderer.h"
#include "tests/platform/ui/web/WebFixture.h"
#include "tests/support/RepeatedText.h"

#include <gtest/gtest.h>

using testnet::Answer;
using testnet::TestServer;
using webtest::WebFixture;

namespace {

using testenv::kTableOfColspan100000;
using testenv::repeated;

// Wraps a body as the loopback server's answer and sets its content type afterwards, so one helper
// can serve HTML, plain text or JSON to the same page URL.
Answer served(std::string body, const char* contentType) {
    Answer answer = Answer::text(std::move(body));
    // Set after Answer::text, so whatever type that factory chose is replaced by the caller's.
    answer.contentType = contentType;
    return answer;
}

// A tag with `count` attributes named a0, a1, ...
std::string tagWithAttributes(const std::string& name, int count, const std::string& more = "") {
    // Attributes are bare names with no values, numbered from a0 up to a(count-1); a count of zero
    // gives just the tag name followed by `more`.
    std::string tag = "<" + name;
    for (int i = 0; i < count; ++i)
        tag += " a" + std::to_string(i);
    // `more` comes after the numbered attributes, inside the tag: tagWithAttributes("b", 2, "
    // id=3") gives "<b a0 a1 id=3>".
    return tag + more + ">";
}

// `count` bold elements told apart by their ids, each followed by `after`: formatting elements
// the parser reopens wherever a paragraph closes them.
std::string numberedBold(int count, const std::string& after) {
    // No bold element is ever closed: with count 2 and after "<p>x</p>" the result is "<b
    // id=0><p>x</p><b id=1><p>x</p>".
    std::string page;
    for (int i = 0; i < count; ++i)
        page += "<b id=" + std::to_string(i) + ">" + after;
    return page;
}

// Pixels close to pure red in a shot.
int redPixels(const plat::Image& shot) {
    // A pixel counts when red is above 200 and green and blue are both below 60, so the solid body
    // of #ff0000 text counts while pixels blended far towards another colour do not.
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const plat::Rgba p = shot.rgba(x, y);
            if (p.r > 200 && p.g < 60 && p.b < 60) ++count;
        }
    return count;
}

// Each TEST_F builds a fresh WebFixture, so the engine, view and delegate start anew for every
// test; server is a member, so it is constructed after WebFixture and destroyed before
// WebFixture's destructor stops loading.
class WebPageLimitsTest : public ::testing::Test, public WebFixture {
  protected:
    // Loads `markup` from the loopback server over the page shown, and returns the log.
    std::vector<std::string> load(const std::string& markup, const char* contentType = "text/html") {
        // Every load goes to the same path, so the expected "ask" line is "ask other " plus
        // server.url("/page") whatever the markup.
        server.answer("/page", served(markup, contentType));
        // Cleared before loading so the returned log and the failures the test inspects hold only
        // this load's messages.
        delegate.log.clear();
        delegate.failures.clear();
        // Loaded over whatever page is already shown, so a refused page has to leave the previous
        // one in place for the title checks to pass.
        web->loadRequest(plat::URLRequest(server.url("/page")));
        // The request, the exchange and the engine's verdict all have to land within settle's one
        // second of loop time, or the returned log ends without "finish" or "fail".
        settle();
        return delegate.log;
    }

    TestServer server;
};

TEST_F(WebPageLimitsTest, HostilePagesFailThroughTheDelegateAndLeaveThePageShown) {
    // `code` is the expected NetError code in URLErrorDomain and `reason` a phrase looked for in
    // the failure's description; `contentType` stays text/html unless a case names another.
    struct Case {
        const char* name;
        std::string markup;
        int code;
        const char* reason;
        const char* contentType = "text/html";
    };
    // Each of the 20 tags carries 201 attributes, fewer than the 300 of the one-element case, so
    // the reason expected for this markup is the page-wide one rather than the per-element one.
    std::string formattingAlike; // compared with one another attribute by attribute
    for (int i = 0; i < 20; ++i)
        formattingAlike += tagWithAttributes("b", 200, " id=" + std::to_string(i));
    // The -1103 cases turn on size: "markup over 512 KiB" is 17,000 copies of a 32-byte paragraph,
    // 544,000 bytes against 524,288, and 60,000 nine-byte plain-text lines make 540,000; the "once
    // escaped" cases start below that (30,000 such lines are 270,000 bytes) and pass it only as
    // escaped.
    const Case cases[] = {
        {"30000 nested divs", repeated("<div>", 30000), -1017, "nested too deeply"},
        {"20000 nested divs, closed", repeated("<div>", 20000) + "x" + repeated("</div>", 20000), -1017,
         "nested too deeply"},
        {"600 nested spans", repeated("<span>", 600) + "x", -1017, "nested too deeply"},
        {"formatting the parser reopens", numberedBold(600, "<p>x</p>"), -1017, "nested too deeply"},
        {"18 nested tables", repeated("<table><td>x", 18), -1017, "tables inside one another"},
        {"9 nested tables", repeated("<table><tr><td>x", 9), -1017, "tables inside one another"},
        {"18 tables by style",
         repeated("<div style=\"display:table\"><div style=\"display:table-cell\">", 18), -1017,
         "tables inside one another"},
        {"80000 elements deep down", repeated("<div>", 40) + repeated("<p><b>y</b>", 40000), -1017,
         "too many elements"},
        {"490 bold elements each holding a paragraph", repeated("<b><p>x</p>", 490), -1017,
         "nested too deeply"},
        {"300 tables of a colspan of 100000", repeated(kTableOfColspan100000, 300), -1017, "too many cells"},
        {"1000 tables of a colspan of 100000", repeated(kTableOfColspan100000, 1000), -1017,
         "too many cells"},
        {"a row of 2000 cells over 2000 rows",
         "<table><tr>" + repeated("<td>", 2000) + repeated("<tr>", 2000), -1017, "too many cells"},
        {"1000 cells over 1000 rows by style",
         "<style>p{display:table-row} b{display:table-cell}</style><div style=\"display:table\">" +
             repeated("<b>x</b>", 1000) + repeated("<p>", 1000),
         -1017, "too many cells"},
        {"500 rows each pushed a column further by a rowspan of 65534",
         "<table>" + repeated("<tr><td rowspan=65534>x", 500), -1017, "too many cells"},
        {"5000 rows of a cell", "<table>" + repeated("<tr><td>x", 5000), -1017, "too many cells"},
        {"a wide table inside seven tables",
         repeated("<table><tr><td>", 7) + "<table><tr>" + repeated("<td colspan=1000>y", 99), -1017,
         "too many cells"},
        {"stray cells below 500 divs", repeated("<div>", 500) + repeated("<td>", 40000), -1017,
         "too many elements"},
        {"stray end tags below 500 divs", repeated("<div>", 500) + repeated("</li></h1></table>", 14000),
         -1017, "too many elements"},
        {"markup over 512 KiB", repeated("<p>some words in a paragraph</p>", 17000), -1103, ""},
        // Style sheets whose matching litehtml backtracks through without end.
        {"28 universal selectors in a chain over 40 nested divs",
         "<style>" + repeated("* ", 28) + "{color:red}</style>" + repeated("<div>", 40), -1017,
         "style sheets take too much work"},
        {"30 paragraphs in a chain of siblings over 40 paragraphs",
         "<style>p" + repeated("~p", 29) + "{color:red}</style><div>" + repeated("<p>x</p>", 40), -1017,
         "style sheets take too much work"},
        {":last-child over 30000 siblings",
         "<style>p:last-child{color:red}</style><div>" + repeated("<p>x</p>", 30000), -1017,
         "style sheets take too much work"},
        {":nth-last-of-type over 30000 siblings",
         "<style>p:nth-last-of-type(2){color:red}</style><div>" + repeated("<p>x</p>", 30000), -1017,
         "style sheets take too much work"},
        {":not inside :not 1000 times over 200 paragraphs",
         "<style>p" + repeated(":not(", 1000) + "a" + repeated(")", 1000) + "{color:red}</style>" +
             repeated("<p>x</p>", 200),
         -1017, "style sheets take too much work"},
        {"2000 rules matching each of 2000 paragraphs",
         "<style>" + repeated("*{color:red}", 2000) + "</style>" + repeated("<p>x</p>", 2000), -1017,
         "style sheets take too much work"},
        {"a rule of 5000 declarations matching 2000 paragraphs",
         "<style>*{" + repeated("color:red;", 5000) + "}</style>" + repeated("<p>x</p>", 2000), -1017,
         "style sheets take too much work"},
        {"plain text over 512 KiB", repeated("<b>&amp;\n", 60000), -1103, "", "text/plain"},
        {"plain text past 512 KiB once escaped", repeated("<b>&amp;\n", 30000), -1103, "", "text/plain"},
        {"JSON past 512 KiB once escaped", "[" + repeated("\"<&>\",\n", 40000) + "0]", -1103, "",
         "application/json"},
        {"an element of 300 attributes", tagWithAttributes("div", 300) + "x", -1017,
         "element of the page has too many attributes"},
        {"300 html tags of an attribute each, merged into one element",
         [] {
             // Each html tag carries a single attribute, so no one tag comes near 300; they reach
             // 300 on one element only when the parser merges the tags.
             std::string page;
             for (int i = 0; i < 300; ++i)
                 page += "<html a" + std::to_string(i) + ">";
             return page;
         }(),
         -1017, "element of the page has too many attributes"},
        {"70000 attributes", repeated(tagWithAttributes("br", 250), 280), -1017,
         "page has too many attributes"},
        {"20 bold elements of 200 alike attributes", formattingAlike + "x", -1017,
         "page has too many attributes"},
        {"20000 paragraphs made by stray ends below 500 divs",
         repeated("<div>", 500) + repeated("</p>", 20000), -1017, "too many elements"},
        {"70000 line breaks", repeated("<br>", 70000), -1017, "too many elements"},
        {"stray paragraph ends inside 100 bold elements",
         numberedBold(100, "<p>x</p>") + repeated("</p><td>", 12000), -1017, "too many elements"},
        {"bold elements the parser reopens in each paragraph", "<p>" + numberedBold(300, "<p>x"), -1017,
         "nested too deeply"},
        {"2000 spans inside 8 tables by style",
         "<style>div{display:table}</style>" + repeated("<div>", 8) + repeated("<span>x</span>", 2000), -1017,
         "too many elements"},
    };
    // A page that finishes and titles itself "Shown" must be in place first, since every case then
    // checks that this title survives the refused load; ASSERT stops the test here if it does not
    // load.
    ASSERT_EQ(load("<title>Shown</title><p>The page"),
              (std::vector<std::string>{"ask other " + server.url("/page"), "start", "finish"}));
    // A refused page shows up as "start" and then "fail", never "finish", with the code written
    // into the log line as a signed number.
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.markup, c.contentType),
                  (std::vector<std::string>{"ask other " + server.url("/page"), "start",
                                            "fail URLErrorDomain " + std::to_string(c.code)}))
            << c.name;
        // Exactly one failure per load; the guard keeps failures[0] from being read when the
        // vector is empty.
        EXPECT_EQ(delegate.failures.size(), 1u) << c.name;
        if (delegate.failures.size() == 1) {
            EXPECT_NE(delegate.failures[0].find(c.reason), std::string::npos)
                << c.name << ": " << delegate.failures[0];
        }
        // The title still being "Shown" means the refused page never replaced the shown one, and
        // isLoading being false means the refusal ended the load.
        EXPECT_EQ(web->title(), "Shown") << c.name;
        EXPECT_FALSE(web->isLoading()) << c.name;
    }
}

// Passing means each page loads through to "finish", takes the title "Deep" and has its red text
// drawn in the window.
TEST_F(WebPageLimitsTest, PagesNearTheLimitsStillShow) {
    // Four 30px capitals in #ff0000, the colour redPixels looks for; in many cases it sits inside
    // or after the deepest markup of the page.
    const std::string red = "<span style=\"color:#ff0000;font-size:30px\">HHHH</span>";
    struct Case {
        const char* name;
        std::string markup;
    };
    // Each case lies under a count the previous test refuses: 400 nested divs against 600 nested
    // spans, 8 nested tables against 9, 4,000 rows against 5,000, 5,000 line breaks against
    // 70,000, 12 universal selectors against 28, 40 attributes an element against 300.
    const Case cases[] = {
        {"400 nested divs", "<title>Deep</title><body style=\"margin:0\">" + repeated("<div>", 400) + red +
                                repeated("</div>", 400)},
        {"120 nested inline elements", "<title>Deep</title><body style=\"margin:0\">" + repeated("<b>", 60) +
                                           repeated("<a href=\"x\">", 60) + red},
        {"8 nested tables", "<title>Deep</title><body style=\"margin:0\">" + repeated("<table><tr><td>", 7) +
                                "<table><tr><td>" + red},
        {"a list of 3000 items left open",
         "<title>Deep</title><body style=\"margin:0\">" + red + "<ul>" + repeated("<li>item", 3000)},
        {"3000 paragraphs left open",
         "<title>Deep</title><body style=\"margin:0\">" + red + repeated("<p>para", 3000)},
        {"100 tables of a colspan of 100000 (spanning 1000 columns)",
         "<title>Deep</title><body style=\"margin:0\">" + red + repeated(kTableOfColspan100000, 100)},
        {"50 cells of a colspan and a rowspan of 65535",
         "<title>Deep</title><body style=\"margin:0\">" + red + "<table><tr>" +
             repeated("<td colspan=65535 rowspan=65535>y", 50) + "</table>"},
        {"a table of 4000 rows", "<title>Deep</title><body style=\"margin:0\">" + red + "<table>" +
                                     repeated("<tr><td>row", 4000) + "</table>"},
        {"2000 stray end tags below 40 divs", "<title>Deep</title><body style=\"margin:0\">" +
                                                  repeated("<div>", 40) + red + repeated("</span>", 2000)},
        {"an ordinary style sheet",
         "<title>Deep</title><style>body{margin:0} .nav ul li a:hover{color:#00f} div p{margin:2px}"
         " #id > .x + .y{padding:1px} ul li:first-child a{color:#0f0} table tr td.c{border:1px solid}"
         " p:not(.x) span{font-weight:bold} [title^=a], a[href$=\".html\"]{color:#333}</style>" +
             red +
             repeated("<div class=\"nav\"><ul><li><a href=\"a.html\">x</a></li><li><a href=\"#\">y</a></li>"
                      "</ul><div id=\"id\"><p class=\"x\">t</p><p class=\"y\">u <span>v</span></p></div>"
                      "<table><tr><td class=\"c\">1</td></tr></table></div>",
                      200)},
        {"300 siblings with :nth-child",
         "<title>Deep</title><style>body{margin:0} li:nth-child(odd){color:#00f}"
         " li:nth-last-child(3n+1){font-weight:bold}</style>" +
             red + "<ul>" + repeated("<li>x</li>", 300) + "</ul>"},
        {"12 universal selectors in a chain over 40 nested divs",
         "<title>Deep</title><style>body{margin:0} " + repeated("* ", 12) + "{font-weight:bold}</style>" +
             repeated("<div>", 40) + red},
        {"200 elements of 40 attributes", "<title>Deep</title><body style=\"margin:0\">" + red +
                                              repeated(tagWithAttributes("span", 40) + "x</span>", 200)},
        {"a style sheet of 300 table cells by class",
         "<title>Deep</title><style>.c{display:table-cell}</style><body style=\"margin:0\">" + red +
             "<div style=\"display:table\">" + repeated("<b class=c>x</b>", 300) + "</div>"},
        {"5000 line breaks", "<title>Deep</title><body style=\"margin:0\">" + red + repeated("<br>", 5000)},
        // More elements than the old limit of 12,000, about a third of the worker's time.
        {"14000 elements deep down", "<title>Deep</title><body style=\"margin:0\">" + repeated("<div>", 40) +
                                         red + repeated("<p>x <b>y</b></p>", 7000)},
        {"20000 stray cells below 500 divs", "<title>Deep</title><body style=\"margin:0\">" +
                                                 repeated("<div>", 500) + red + repeated("<td>", 20000)},
        {"30 bold elements left open, each around a paragraph",
         "<title>Deep</title><body style=\"margin:0\">" + red + repeated("<b><p>x</p>", 30)},
        {"bytes that are no UTF-8",
         "<title>Deep</title><body style=\"margin:0\">\xef\xbb\xbf" + red +
             "<p style=\"font-size:99px\">\xff\xfe big <a href=\"x\xe9\">\xc3</a>"},
        {"markup that made the parser abort",
         "<body style=\"margin:0\">" + red +
             "<table><svg><title><![CDATA[a]]>b</title></svg></table><template><tr><svg><td><foreignObject>"
             "<template></template><template></template></tr></template><title>Deep</title>"},
    };
    // Renders with the same text rasterizer the fixture hands to its page engine, drawing the
    // whole window so the check covers what the web view paints there.
    plat::SoftwareRenderer renderer(text);
    for (const Case& c : cases) {
        // Every case's title is "Deep", so the title check alone could pass on the previous case's
        // page; the "finish" in this log is what shows the new page arrived.
        EXPECT_EQ(load(c.markup),
                  (std::vector<std::string>{"ask other " + server.url("/page"), "start", "finish"}))
            << c.name;
        EXPECT_EQ(web->title(), "Deep") << c.name;
        // Drawn after settle, so the shot holds this case's page; more than 100 red pixels
        // requires the span to be painted, not merely parsed.
        const plat::Image shot = renderer.renderImage(*screen.window);
        EXPECT_GT(redPixels(shot), 100) << c.name; // the text at the bottom of it all
    }
}

} // namespace
