// Web pages: laying out and drawing the bundle's about page in the phone's about web view
// (280x440 points), and a 200 KiB page of headings, paragraphs, links, lists and tables in
// a 320x480 view. Target: under 16 ms per frame (layout and drawing) for the about page on
// one core, so the page opens within a frame.
// Tables at the limits of their grids (rows times columns, spans counted): the costliest
// pages the engine still shows, opened (made, laid out at two widths, drawn), with the
// memory they take; and a page far over them, refused. Target: each opens within half a
// second and 64 MiB; the refusal costs no more than the page's parsing.
// The costliest page each of the other limits lets through (elements, attributes of one
// element and of the page, attributes compared among formatting elements, paragraphs below
// inline elements, tables made by style sheets, a plain-text answer at the markup limit)
// beside a quiet page (the about page), opened the same way; and hostile pages over them,
// refused. Target: each well under a second and a few hundred MB.
// Style sheets at the limit of the work their matching may take (SelectorWork.h): the
// costliest pages of each kind the engine still shows, beside a quiet page of ordinary
// rules, and a page far over the limit, refused. Target: each opens well within a second.
// Real pages (the documentation of installed packages, gathered at the start by
// bench/real-pages/gather: more than 20 pages of at least five generators, style sheets
// inline): each opened by bare litehtml 0.6 with a minimal container (parsed, styled and
// laid out at 320 px), by bare litehtml trying only the rules that can match
// (MatchableRules.h), and by the engine; the measures the engine takes of each, beside
// their limits. Both printed as tables at the end. Target: no page refused.
#include "BareLitehtml.h"
#include "MemoryWatch.h"
#include "platform/foundation/MarkupText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/backends/litehtml/HtmlNesting.h"
#include "platform/ui/backends/litehtml/HtmlNestingScan.h"
#include "platform/ui/backends/litehtml/LitehtmlPages.h"
#include "platform/ui/backends/litehtml/MatchableRules.h"
#include "platform/ui/backends/litehtml/PageLimits.h"
#include "platform/ui/backends/litehtml/SelectorWork.h"
#include "platform/ui/backends/sdl_ttf/SdlTtfText.h"
#include "platform/ui/render/WebPagePainting.h"
#include "tests/support/RepeatedText.h"
#include "tests/support/litehtml/MeasuredPage.h"
#include "tests/support/litehtml/RealPages.h"
#include "tests/support/litehtml/StyledElements.h"
#include "tests/support/web/PageWorkerEngine.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string aboutPage() {
    std::ifstream in(std::string(JIB_TEST_BUNDLE_DIR) + "/about.html");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// About 200 KiB of ordinary markup.
std::string bigPage() {
    std::string page = "<html><head><title>Big</title></head><body>";
    for (int i = 0; page.size() < 200 * 1024; ++i) {
        page += "<h2>Section " + std::to_string(i) + "</h2><p>Some text of section " + std::to_string(i) +
                " with a <a href=\"/s" + std::to_string(i) +
                "\">link</a>, <b>bold words</b> and a sentence long "
                "enough to wrap across the width of a phone screen at least once or twice.</p>"
                "<ul><li>first item</li><li>second item</li></ul>"
                "<table><tr><td>cell one</td><td>cell two</td></tr></table>";
    }
    return page + "</body></html>";
}

plat::TextRasterizer& fonts() {
    static const auto made = plat::sdl_ttf::makeTextRasterizer();
    return *made;
}

// A page laid out in this process as the page worker lays it out, and drawn as the web
// view draws its layout.
class Page {
  public:
    // Throws plat::WebPageRefused.
    Page(const std::string& html, const std::string& url) : html_(html), url_(url) { layout(320, 480); }

    void layout(double width, double height) {
        plat::WebPageRequest request;
        request.markup = html_;
        request.url = url_;
        request.width = int(width);
        request.viewportHeight = int(height);
        for (const auto& [pictureURL, picture] : pictures_)
            request.pictures.push_back({pictureURL, picture->width(), picture->height()});
        layout_ = plat::litehtml_pages::layOutPage(request, fonts());
        shown_.clear();
        for (const std::string& pictureURL : layout_.pictures) {
            auto found = pictures_.find(pictureURL);
            shown_.push_back(found == pictures_.end() ? nullptr : found->second);
        }
    }

    void draw(plat::Image& target, double scrollY) {
        painter_->draw(layout_, shown_, target, 0, 0, 1.0, scrollY, target.bounds(), 1.0);
    }

    // The page's pictures, from the built bundle.
    void givePictures() {
        for (const std::string& pictureURL : layout_.pictures) {
            const std::string name = pictureURL.substr(pictureURL.rfind('/') + 1);
            pictures_[pictureURL] = plat::decodeImageFile(std::string(JIB_TEST_BUNDLE_DIR) + "/" + name);
        }
    }

  private:
    std::string html_, url_;
    std::map<std::string, plat::ImageRef> pictures_;
    plat::WebPageLayout layout_;
    std::vector<plat::ImageRef> shown_;
    std::unique_ptr<plat::WebPagePainter> painter_ = plat::makeWebPagePainter(
        std::shared_ptr<plat::TextRasterizer>(&fonts(), [](plat::TextRasterizer*) {}));
};

void frames(benchmark::State& state, const std::string& html, double width, double height,
            bool layoutEachFrame) {
    Page page(html, "file:///bundle/about.html");
    page.givePictures();
    page.layout(width, height);
    plat::Image target{int(width), int(height)};
    for (auto _ : state) {
        if (layoutEachFrame) page.layout(width, height);
        page.draw(target, 0.0);
        benchmark::DoNotOptimize(target.pixels());
    }
    state.counters["page_bytes"] = double(html.size());
}

void BM_AboutPageLayoutAndDraw(benchmark::State& state) {
    frames(state, aboutPage(), 280, 440, true);
}
BENCHMARK(BM_AboutPageLayoutAndDraw)->Unit(benchmark::kMillisecond);

void BM_AboutPageOpen(benchmark::State& state) {
    const std::string html = aboutPage();
    plat::Image target(280, 440);
    for (auto _ : state) {
        Page page(html, "file:///bundle/about.html");
        page.givePictures();
        page.layout(280, 440);
        page.draw(target, 0.0);
        benchmark::DoNotOptimize(target.pixels());
    }
}
BENCHMARK(BM_AboutPageOpen)->Unit(benchmark::kMillisecond);

void BM_BigPageLayoutAndDraw(benchmark::State& state) {
    frames(state, bigPage(), 320, 480, true);
}
BENCHMARK(BM_BigPageLayoutAndDraw)->Unit(benchmark::kMillisecond);

void BM_BigPageDraw(benchmark::State& state) {
    frames(state, bigPage(), 320, 480, false);
}
BENCHMARK(BM_BigPageDraw)->Unit(benchmark::kMillisecond);

using testenv::kTableOfColspan100000;
using testenv::repeated;

// Pages at the grid limits: 100000 cells in one row (one vector growing cell by cell), in
// 100 tables, in a table inside another (counted three times), rows pushed ever further
// right by rowspans (90000 cells, 9 million rows looked at), rows of one cell up to the
// limit of rows looked at.
std::string tablePageAtTheLimit(int64_t kind) {
    switch (kind) {
    case 0:
        return "<table><tr>" + repeated("<td colspan=1000>y", 100) + "</table>";
    case 1:
        return repeated(kTableOfColspan100000, 100);
    case 2:
        return "<table><tr><td><table><tr>" + repeated("<td colspan=1000>y", 33) +
               "<td colspan=333>y</table></table>";
    case 3:
        return "<table>" + repeated("<tr><td rowspan=65534>x", 300) + "</table>";
    default:
        return "<table>" + repeated("<tr><td>", 4472) + "</table>";
    }
}

// Makes, lays out at two widths and draws the page, noting time and memory.
void openPage(benchmark::State& state, const std::string& html) {
    plat::Image target(320, 480);
    bench_support::MemoryWatch memory;
    for (auto _ : state) {
        memory.start();
        {
            Page page(html, "http://127.0.0.1/");
            page.layout(540, 480);
            page.draw(target, 0.0);
            benchmark::DoNotOptimize(target.pixels());
        }
        memory.stop();
    }
    memory.report(state);
    state.counters["page_bytes"] = double(html.size());
}

// Has the engine refuse the page, noting time and memory.
void refusePage(benchmark::State& state, const std::string& html) {
    bench_support::MemoryWatch memory;
    for (auto _ : state) {
        memory.start();
        try {
            Page page(html, "http://127.0.0.1/");
            state.SkipWithError("the page was shown");
        } catch (const plat::WebPageRefused&) {
        }
        memory.stop();
    }
    memory.report(state);
    state.counters["page_bytes"] = double(html.size());
}

void BM_TablePageAtTheLimitOpen(benchmark::State& state) {
    openPage(state, tablePageAtTheLimit(state.range(0)));
}
BENCHMARK(BM_TablePageAtTheLimitOpen)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// 1000 tables of a colspan of 100000 (39 KiB; 100 million cells as litehtml would build them).
void BM_TablePageOverTheLimitRefused(benchmark::State& state) {
    refusePage(state, repeated(kTableOfColspan100000, 1000));
}
BENCHMARK(BM_TablePageOverTheLimitRefused)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A tag with `count` attributes named a0, a1, ...
std::string tagWithAttributes(const std::string& name, int count, const std::string& more = "") {
    std::string tag = "<" + name;
    for (int i = 0; i < count; ++i)
        tag += " a" + std::to_string(i);
    return tag + more + ">";
}

std::string boldAroundStrayParagraphEnds(int bold, int stray) {
    std::string page;
    for (int i = 0; i < bold; ++i)
        page += "<b id=" + std::to_string(i) + "><p>x</p>";
    return page + repeated("</p><td>", stray);
}

const char* const kLimitPageNames[] = {"quiet: the about page",
                                       "11990 line breaks",
                                       "120 elements of 256 attributes",
                                       "8000 elements of 8 attributes",
                                       "13 bold elements of 200 alike attributes",
                                       "3000 stray paragraph ends in 50 bold elements",
                                       "140 spans inside 8 tables by style",
                                       "512 KiB of plain text as shown"};

std::string pageAtTheLimits(int64_t kind) {
    switch (kind) {
    case 0:
        return aboutPage();
    case 1:
        return repeated("<br>", 11990);
    case 2:
        return repeated(tagWithAttributes("br", 256), 120);
    case 3:
        return repeated(tagWithAttributes("br", 8), 8000);
    case 4: {
        std::string page;
        for (int i = 0; i < 13; ++i)
            page += tagWithAttributes("b", 200, " id=" + std::to_string(i));
        return page + "x";
    }
    case 5:
        return boldAroundStrayParagraphEnds(50, 3000);
    case 6:
        return "<style>div{display:table}</style>" + repeated("<div>", 8) + repeated("<span>x</span>", 140);
    default: {
        const std::string text = plat::escapeMarkup(repeated("<b>&amp;\n", 30000));
        return "<pre>" + text.substr(0, 512 * 1024 - 11) + "</pre>";
    }
    }
}

void BM_PageAtTheLimitsOpen(benchmark::State& state) {
    openPage(state, pageAtTheLimits(state.range(0)));
    state.SetLabel(kLimitPageNames[state.range(0)]);
}
BENCHMARK(BM_PageAtTheLimitsOpen)
    ->DenseRange(0, 7)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

const char* const kHostilePageNames[] = {"every element a table: 40 divs, 10000 spans", "130000 line breaks",
                                         "an element of 40000 attributes", "100000 bare attributes",
                                         "129 bold elements around 1000 stray paragraph ends"};

std::string hostilePage(int64_t kind) {
    switch (kind) {
    case 0:
        return "<style>*{display:table}</style>" + repeated("<div>", 40) + repeated("<span>x</span>", 10000);
    case 1:
        return repeated("<br>", 130000);
    case 2:
        return tagWithAttributes("div", 40000, "") + "x";
    case 3:
        return tagWithAttributes("i", 100000);
    default:
        return boldAroundStrayParagraphEnds(129, 1000);
    }
}

void BM_HostilePageRefused(benchmark::State& state) {
    refusePage(state, hostilePage(state.range(0)));
    state.SetLabel(kHostilePageNames[state.range(0)]);
}
BENCHMARK(BM_HostilePageRefused)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Tags that open or close nothing where they stand (a cell outside a table, an end tag of an
// element not open), below 500 elements inside one another and up to the 512 KiB a page
// may have: each makes the parser look down its whole stack of open elements.
void BM_StrayTagsUnderDeepNestingOpen(benchmark::State& state) {
    static const char* const kStray[] = {"<td>",     "<tr>",  "</p>",  "</li>",
                                         "</table>", "</td>", "</h1>", "</form>"};
    const std::string stray = kStray[state.range(0)];
    const std::string opened = repeated("<div>", 500);
    const std::string html = opened + repeated(stray, int((512 * 1024 - opened.size() - 1) / stray.size()));
    plat::Image target(320, 480);
    bench_support::MemoryWatch memory;
    bool refused = false;
    for (auto _ : state) {
        memory.start();
        try {
            Page page(html, "http://127.0.0.1/");
            page.draw(target, 0.0);
            benchmark::DoNotOptimize(target.pixels());
        } catch (const plat::WebPageRefused&) {
            refused = true;
        }
        memory.stop();
    }
    memory.report(state);
    state.SetLabel(stray + (refused ? " refused" : " shown"));
}
BENCHMARK(BM_StrayTagsUnderDeepNestingOpen)
    ->DenseRange(0, 7)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// 0: a quiet page of ordinary rules; then the costliest of each kind under the limit:
// 1: chains of 24 and 22 universal selectors over 40 nested divs (the ancestors tried);
// 2: :last-child over 6000 siblings (the siblings walked); 3: 18 paragraphs in a chain of
// siblings over 40 (the earlier siblings tried); 4: a rule of 2300 declarations matching
// 500 paragraphs (the declarations parsed for each).
std::string selectorPageAtTheLimit(int64_t kind) {
    switch (kind) {
    case 0:
        return "<style>.nav ul li a:hover{color:#00f} div p{margin:2px} #id > .x + .y{padding:1px}"
               " ul li:first-child a{color:#0f0} table tr td.c{border:1px solid} p:not(.x) span{color:#333}"
               " li:nth-child(odd){font-weight:bold}</style>" +
               repeated("<div class=\"nav\"><ul><li><a href=\"a.html\">x</a></li><li><a href=\"#\">y</a></li>"
                        "</ul><div id=\"id\"><p class=\"x\">t</p><p class=\"y\">u <span>v</span></p></div>"
                        "<table><tr><td class=\"c\">1</td></tr></table></div>",
                        200);
    case 1:
        return "<style>" + repeated("* ", 24) + "{color:red}" + repeated("* ", 22) + "{color:blue}</style>" +
               repeated("<div>", 40) + "x";
    case 2:
        return "<style>p:last-child{color:red}</style><div>" + repeated("<p>x</p>", 6000) + "</div>";
    case 3:
        return "<style>p" + repeated("~p", 17) + "{color:red}</style><div>" + repeated("<p>x</p>", 40) +
               "</div>";
    default:
        return "<style>*{" + repeated("color:red;", 2300) + "}</style>" + repeated("<p>x</p>", 500);
    }
}

void BM_SelectorPageAtTheLimitOpen(benchmark::State& state) {
    openPage(state, selectorPageAtTheLimit(state.range(0)));
}
BENCHMARK(BM_SelectorPageAtTheLimitOpen)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// A chain of 28 universal selectors over 40 nested divs (a quarter of a billion tests).
void BM_SelectorPageOverTheLimitRefused(benchmark::State& state) {
    refusePage(state, "<style>" + repeated("* ", 28) + "{color:red}</style>" + repeated("<div>", 40));
}
BENCHMARK(BM_SelectorPageOverTheLimitRefused)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Text runs the page cannot break: one word of 2000 letters at the largest font size, of
// 3000 at 180 px, of 520,000 letters at the normal size, 87,000 non-breaking spaces, and
// beside them a quiet page of ordinary words. Each is opened (made, laid out in the about
// view's 280x440 points, drawn at two scroll positions) with the memory it takes. Target:
// each within a tenth of a second and 64 MiB.
std::string longRunPage(int64_t kind) {
    switch (kind) {
    case 0:
        return repeated("<p>Some ordinary words of a paragraph, one after another.</p>", 40);
    case 1:
        return "<p style=\"font-size:256px\">" + repeated("m", 2000) + "</p>";
    case 2:
        return "<p style=\"font-size:180px\">" + repeated("m", 3000) + "</p>";
    case 3:
        return "<p>" + repeated("m", 520000) + "</p>";
    default:
        return "<p>" + repeated("&nbsp;", 87000) + "</p>";
    }
}

void BM_LongRunPageOpen(benchmark::State& state) {
    const std::string html = longRunPage(state.range(0));
    plat::Image target(280, 440);
    bench_support::MemoryWatch memory;
    for (auto _ : state) {
        memory.start();
        {
            Page page(html, "http://127.0.0.1/");
            page.layout(280, 440);
            for (const double scrollY : {0.0, 100.0})
                page.draw(target, scrollY);
            benchmark::DoNotOptimize(target.pixels());
        }
        memory.stop();
    }
    memory.report(state);
    state.counters["page_bytes"] = double(html.size());
}
BENCHMARK(BM_LongRunPageOpen)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What bare litehtml costs per element and per unit of the nesting measure's work, for the
// limits of the engine's measures: ordinary markup (headings, paragraphs, links, lists,
// tables: 12 elements a unit) at the top of the body or inside 200 nested divs, parsed,
// styled with the default style sheet and laid out at 320 px, with the measure's counts.
void BM_BareLitehtmlScaling(benchmark::State& state) {
    const bool deep = state.range(0) != 0;
    const int units = int(state.range(1));
    std::string html = deep ? repeated("<div>", 200) : "";
    for (int i = 0; i < units; ++i)
        html += "<h2>Section " + std::to_string(i) + "</h2><p>Some text of the section with a <a href=\"/s" +
                std::to_string(i) + "\">link</a>, <b>bold words</b> and a sentence long enough to wrap.</p>" +
                "<ul><li>first item</li><li>second "
                "item</li></ul><table><tr><td>one</td><td>two</td></tr></table>";
    static const auto text = plat::sdl_ttf::makeTextRasterizer();
    bench_support::BareLitehtml bare(text);
    bench_support::MemoryWatch memory;
    for (auto _ : state) {
        memory.start();
        auto document = bare.open(html);
        document->render(320);
        benchmark::DoNotOptimize(document);
        document.reset();
        memory.stop();
    }
    memory.report(state);
    const auto nesting = plat::litehtml_pages::measureNesting(
        html, plat::litehtml_pages::NestingLimits{1 << 30, 1 << 30, 1 << 30, 1LL << 40, 1 << 30, 1 << 30});
    state.counters["elements"] = nesting.elements;
    state.counters["work"] = double(nesting.work);
    state.counters["page_KiB"] = double(html.size()) / 1024;
}
BENCHMARK(BM_BareLitehtmlScaling)
    ->ArgsProduct({{0, 1}, {208, 833, 3333}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// ---- Real pages ----

using testweb::RealPage;

// The corpus, gathered on first use into the build folder (JIB_REAL_PAGES_PER_SOURCE pages
// of each source, 4 unless set).
const std::vector<RealPage>& realPages() {
    static const std::vector<RealPage> pages = [] {
        const char* perSource = std::getenv("JIB_REAL_PAGES_PER_SOURCE");
        return testweb::gatherRealPages(JIB_REAL_PAGES_DIR, perSource ? std::atoi(perSource) : 4);
    }();
    return pages;
}

double processorMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// What the real pages' benchmarks found, page by page and column by column, printed as
// tables at the end of the run.
class RealPageTable {
  public:
    struct Cell {
        std::string text;
        std::optional<double> ms; // for the median
    };

    void note(const std::string& table, const RealPage& page, const std::string& column, Cell cell) {
        Table& t = tables_[table];
        if (std::find(t.columns.begin(), t.columns.end(), column) == t.columns.end())
            t.columns.push_back(column);
        t.cells[page.name][column] = std::move(cell);
    }

    void print() const {
        for (const auto& [name, table] : tables_) {
            std::printf("\n%s\n\n| page | generator | KB |", name.c_str());
            for (const std::string& column : table.columns)
                std::printf(" %s |", column.c_str());
            std::printf("\n|---|---|---:|");
            for (size_t i = 0; i < table.columns.size(); ++i)
                std::printf("---:|");
            std::printf("\n");
            std::map<std::string, std::vector<double>> values;
            for (const RealPage& page : realPages()) {
                const auto row = table.cells.find(page.name);
                if (row == table.cells.end()) continue;
                std::printf("| %s | %s | %zu |", page.name.c_str(), page.generator.c_str(),
                            page.html.size() / 1024);
                for (const std::string& column : table.columns) {
                    const auto cell = row->second.find(column);
                    std::printf(" %s |", cell == row->second.end() ? "" : cell->second.text.c_str());
                    if (cell != row->second.end() && cell->second.ms)
                        values[column].push_back(*cell->second.ms);
                }
                std::printf("\n");
            }
            std::printf("| median | | |");
            for (const std::string& column : table.columns) {
                std::vector<double>& v = values[column];
                if (v.empty()) {
                    std::printf(" |");
                    continue;
                }
                std::sort(v.begin(), v.end());
                std::printf(" %.0f |", v[v.size() / 2]);
            }
            std::printf("\n");
        }
    }

  private:
    struct Table {
        std::vector<std::string> columns;
        std::map<std::string, std::map<std::string, Cell>> cells; // by page, by column
    };
    std::map<std::string, Table> tables_;
};

RealPageTable& realPageTable() {
    static RealPageTable table;
    return table;
}

const char* const kTimes = "Real pages: processor time, the least of the runs (ms)";
const char* const kMeasures = "Real pages: the engine's measures (value, share of its limit)";

std::string milliseconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", ms);
    return text;
}

// Registers one benchmark of `family` for each real page: `open` opens the page once per
// iteration. The web view's own timing goes beside the others the same way.
void registerRealPageBenchmarks(const std::string& family, int iterations,
                                const std::function<void(benchmark::State&, const RealPage&)>& open) {
    for (const RealPage& page : realPages()) {
        benchmark::RegisterBenchmark((family + "/" + page.name).c_str(),
                                     [&page, open](benchmark::State& state) { open(state, page); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations);
    }
}

constexpr int kRealPageIterations = 3;

// Parses, styles and lays out the page with bare litehtml, noting the least time taken
// (styling and layout apart) under `column`.
void openBare(benchmark::State& state, const RealPage& page, const std::string& column,
              const bench_support::BareLitehtml::RootMaker& makeRoot) {
    static const auto text = plat::sdl_ttf::makeTextRasterizer();
    bench_support::BareLitehtml bare(text, makeRoot);
    double least = std::numeric_limits<double>::max(), styling = 0, layout = 0;
    for (auto _ : state) {
        const double start = processorMs();
        auto document = bare.open(page.html);
        const double styled = processorMs();
        if (document) document->render(320);
        const double laidOut = processorMs();
        benchmark::DoNotOptimize(document);
        document.reset();
        if (laidOut - start < least) {
            least = laidOut - start;
            styling = styled - start;
            layout = laidOut - styled;
        }
    }
    state.counters["page_bytes"] = double(page.html.size());
    realPageTable().note(
        kTimes, page, column,
        {milliseconds(least) + " (" + milliseconds(styling) + "+" + milliseconds(layout) + ")", least});
}

// Notes under `column` the least time taken, or the refusal.
void noteOpened(const RealPage& page, const std::string& column, double least, const std::string& refusal) {
    realPageTable().note(kTimes, page, column,
                         refusal.empty()
                             ? RealPageTable::Cell{milliseconds(least), least}
                             : RealPageTable::Cell{"refused (" + milliseconds(least) + "): " + refusal, {}});
}

// Lays the page out in this process as the page worker does (320x480), or notes its refusal.
void openInProcess(benchmark::State& state, const RealPage& page) {
    double least = std::numeric_limits<double>::max();
    std::string refusal;
    for (auto _ : state) {
        const double start = processorMs();
        try {
            plat::WebPageRequest request;
            request.markup = page.html;
            request.url = "http://127.0.0.1/page.html";
            benchmark::DoNotOptimize(plat::litehtml_pages::layOutPage(request, fonts()));
        } catch (const plat::WebPageRefused& refused) {
            refusal = refused.what();
        }
        least = std::min(least, processorMs() - start);
    }
    noteOpened(page, "laid out in process", least, refusal);
}

// Processor time of this process, of the children it has waited for and of those still
// running (the page workers, kept between pages), in milliseconds.
double processorMsWithWorkers() {
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    double total = processorMs() + ms(children.ru_utime) + ms(children.ru_stime);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (long child = 0; list >> child;) {
            std::ifstream schedstat("/proc/" + std::to_string(child) + "/schedstat");
            double ns = 0;
            if (schedstat >> ns) total += ns / 1e6;
        }
    }
    return total;
}

// Opens the page as the web view does: a page worker asked for the layout (at 320x480 and
// the window's scale of 1.92), its answer read and checked, and the view's first frame
// drawn from it. The time is this process's and the worker's; the worker is one kept from
// the page before, as the web view keeps them (the first page of the run pays its start).
void openInWebView(benchmark::State& state, const RealPage& page) {
    static const auto engine = testweb::makePageWorkerEngine(
        std::shared_ptr<plat::TextRasterizer>(&fonts(), [](plat::TextRasterizer*) {}));
    static const auto painter = engine->makePainter();
    plat::RunLoop& loop = plat::RunLoop::main();
    double least = std::numeric_limits<double>::max(), leastWall = least;
    std::string refusal;
    plat::Image frame(int(320 * 1.92), int(480 * 1.92));
    for (auto _ : state) {
        const double start = processorMsWithWorkers();
        const auto wallStart = std::chrono::steady_clock::now();
        plat::WebPageRequest request;
        request.markup = page.html;
        request.url = "http://127.0.0.1/page.html";
        request.scale = 1.92;
        std::optional<plat::WebPageLayoutOutcome> outcome;
        const auto job =
            engine->layOut(request, [&](plat::WebPageLayoutOutcome got) { outcome = std::move(got); });
        while (!outcome)
            loop.runUntil(loop.now() + 0.001);
        if (const auto* layout = std::get_if<std::shared_ptr<const plat::WebPageLayout>>(&*outcome)) {
            painter->draw(**layout, std::vector<plat::ImageRef>((*layout)->pictures.size()), frame, 0, 0,
                          1.92, 0.0, frame.bounds(), 1.0);
        } else {
            refusal = plat::refusalText(std::get<plat::WebPageRefusal>(*outcome));
        }
        least = std::min(least, processorMsWithWorkers() - start);
        leastWall = std::min(
            leastWall,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count());
    }
    noteOpened(page, "web view (worker), processor", least, refusal);
    noteOpened(page, "web view (worker), clock", leastWall, refusal);
}

std::string share(long long value, long long limit) {
    char text[48];
    if (value >= 10'000'000)
        std::snprintf(text, sizeof text, "%.1fM", double(value) / 1e6);
    else if (value >= 10'000)
        std::snprintf(text, sizeof text, "%.0fk", double(value) / 1e3);
    else
        std::snprintf(text, sizeof text, "%lld", value);
    return std::string(text) + " (" + std::to_string(value * 100 / std::max(1LL, limit)) + "%)";
}

// A root that measures the work of matching each style sheet, every rule of it and only the
// rules that can match, without a limit.
class SelectorWorkRoot final : public litehtml::html_tag {
  public:
    SelectorWorkRoot(const std::shared_ptr<litehtml::document>& doc, plat::litehtml_pages::SelectorWork& all,
                     plat::litehtml_pages::SelectorWork& matchable)
        : html_tag(doc), all_(all), matchable_(matchable) {}
    void apply_stylesheet(const litehtml::css& sheet) override {
        if (parent()) return html_tag::apply_stylesheet(sheet);
        const plat::litehtml_pages::SelectorLimits unlimited{std::numeric_limits<long long>::max() / 2};
        const litehtml::css rules = plat::litehtml_pages::matchableRules(shared_from_this(), sheet);
        plat::litehtml_pages::measureSelectorWork(shared_from_this(), sheet, unlimited, all_);
        plat::litehtml_pages::measureSelectorWork(shared_from_this(), rules, unlimited, matchable_);
        html_tag::apply_stylesheet(rules);
    }

  private:
    plat::litehtml_pages::SelectorWork &all_, &matchable_;
};

// The engine's measures of the page, without their limits, each beside the limit the
// engine holds it to (PageLimits.h and each measure's own limits).
void measurePage(benchmark::State& state, const RealPage& page) {
    using namespace plat::litehtml_pages;
    constexpr long long kHuge = 1LL << 40;
    const std::string markup = defuseMarkup(page.html);
    NestingScan scan;
    Nesting exact;
    double scanMs = 0, exactMs = 0;
    SelectorWork all, matchable;
    for (auto _ : state) {
        double start = processorMs();
        scan = scanNesting(markup, ScanLimits{1 << 30, 1 << 30, kHuge, 1 << 30, 1 << 30, 1 << 30, kHuge});
        scanMs = processorMs() - start;
        start = processorMs();
        exact = measureNesting(markup, NestingLimits{1 << 30, 1 << 30, 1 << 30, kHuge, 1 << 30, 1 << 30});
        exactMs = processorMs() - start;
        all = matchable = {};
        static const auto text = plat::sdl_ttf::makeTextRasterizer();
        bench_support::BareLitehtml styling(text, [&](const std::shared_ptr<litehtml::document>& doc) {
            return std::make_shared<SelectorWorkRoot>(doc, all, matchable);
        });
        benchmark::DoNotOptimize(styling.open(markup));
    }
    const testweb::MeasuredPage measured(markup, GridLimits{1 << 30, kHuge, kHuge},
                                         SelectorLimits{std::numeric_limits<long long>::max() / 2});
    const StyledTables& tables = measured.styledTables();
    const GridMeasure& grids = measured.gridMeasure();
    auto note = [&](const char* column, const std::string& text) {
        realPageTable().note(kMeasures, page, column, {text, {}});
    };
    note("scan ms", milliseconds(scanMs));
    note("scan elements", share(scan.elements, kScanLimits.elements));
    note("scan work", share(scan.work, kScanLimits.work));
    note("scan depth", share(scan.depth, kScanLimits.depth));
    note("scan attribute checks", share(scan.attributeChecks, kScanLimits.attributeChecks));
    note("exact ms", milliseconds(exactMs));
    note("elements", share(exact.elements, kPageLimits.elements));
    note("work", share(exact.work, kPageLimits.work));
    note("depth", share(exact.depth, kPageLimits.depth));
    note("inlines", share(exact.inlines, kPageLimits.inlines));
    note("attributes", share(exact.attributes, kPageLimits.attributes));
    note("selector work, every rule", share(all.work(), SelectorLimits{}.work));
    note("selector work, matchable rules", share(matchable.work(), SelectorLimits{}.work));
    note("styled tables' layouts",
         share(tables.layouts, StyledTableLimits{}.layouts) + (tables.tooCostly ? " stopped" : ""));
    note("grid cells", share(grids.cells, kGridLimits.cells));
    note("row looks", share(grids.rowLooks, kGridLimits.rowLooks));
}

void registerRealPages() {
    registerRealPageBenchmarks("BareLitehtml", kRealPageIterations,
                               [](benchmark::State& state, const RealPage& page) {
                                   openBare(state, page, "bare litehtml (style+layout)", {});
                               });
    registerRealPageBenchmarks("BareLitehtmlMatchableRules", kRealPageIterations,
                               [](benchmark::State& state, const RealPage& page) {
                                   openBare(state, page, "bare, matchable rules only (style+layout)",
                                            testweb::makeMatchableRulesRoot);
                               });
    registerRealPageBenchmarks("InProcess", kRealPageIterations, openInProcess);
    registerRealPageBenchmarks("WebView", kRealPageIterations, openInWebView);
    registerRealPageBenchmarks("Measures", 1, measurePage);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerRealPages();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    realPageTable().print();
    return 0;
}
