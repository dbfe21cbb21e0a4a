// Pages the social network's login host answers, shown in the sign-in dialog of a whole
// headless run: pages that ended the program or held it for seconds before (a root styled
// as a table's cell, selectors and @media rules that cost litehtml gigabytes, a gallery of
// floats) are shown, or refused in an alert that says which bound they passed, and the
// program runs on to its end; real pages of other projects are shown.
#include "tests/frontend/ProgramRun.h"
#include "tests/support/RepeatedText.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/litehtml/RealPages.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

using namespace programtest;

// Named, as the folder's files are compiled in batches.
namespace pagelayoutrun {

using testenv::repeated;

constexpr char kSocialKey[] = "0123456789abcdef0123456789abcdef";
constexpr char kSocialSecret[] = "fedcba9876543210fedcba9876543210";
constexpr double kLoginTap = 3.0; // "Upload to Facebook" on the share sheet
constexpr double kLookedAt = 4.5;

const char* const kTooLong = "The page took too long to lay out.";
const char* const kTooMuchMemory = "The page needs too much memory to be shown.";

std::string floatedTiles(int count, bool mixed) {
    std::string page = "<title>Gallery</title>";
    for (int i = 0; i < count; ++i) {
        const int width = mixed ? 20 + i % 90 : 90, height = mixed ? 10 + (i * 7) % 80 : 90;
        page += "<div style=\"float:left;width:" + std::to_string(width) +
                "px;height:" + std::to_string(height) + "px;margin:2px;background:#8c8\"></div>";
    }
    return page;
}

struct Case {
    const char* name;
    std::string page;
    std::vector<const char*> refusals; // none: shown
    bool mayShow = false;              // shown, or refused with one of `refusals`
};

// One run in a scratch folder of its own: the login host answers `page` for the dialog's
// page, and the views it showed (and, `withFrames`, its frames).
struct PageRun {
    PageRun(const Case& c, const std::string& scratch, bool withFrames = false)
        : page(c), dir(testenv::makeScratchDir(scratch)) {
        Answer answer = testnet::Answer::text(c.page);
        answer.contentType = "text/html";
        login.answer("/login.php", std::move(answer));
        writeText(dir + "/settings.json",
                  R"({"net": {"ca_file": ")" + testnet::certificateAuthorityFile() +
                      R"("}, "facebook": {"api_key": ")" + kSocialKey + R"(", "api_secret": ")" +
                      kSocialSecret +
                      R"(", "api_host": "127.0.0.1:9", "video_host": "127.0.0.1:9", "login_host": ")" +
                      login.url("").substr(8) + R"(", "page_id": "123456789012345"}})");
        writeText(dir + "/script.json",
                  scriptJson({tap(0.5, {30, 30}, "", "record"), tap(2.5, {30, 30}, "", "stop"),
                              tap(kLoginTap, {160, 334}, "", "Upload to Facebook")}));
        EXPECT_TRUE(silentMic(dir + "/mic.wav", 6));
        std::vector<std::string> arguments{"--headless",
                                           "--documents",
                                           dir + "/Documents",
                                           "--mic",
                                           dir + "/mic.wav",
                                           "--views",
                                           views,
                                           "--script",
                                           dir + "/script.json",
                                           "--seed",
                                           "7",
                                           "--until",
                                           number(kLookedAt + 0.5)};
        if (withFrames) arguments.insert(arguments.end(), {"--frames", frames});
        pid =
            spawn(programPath(), arguments, out, err,
                  {"HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config", "JIBBERLOO_CREDENTIAL_STORE=memory"});
    }

    ~PageRun() {
        if (pid <= 0) return; // a check gave up early: the program goes with it
        kill(pid, SIGKILL);
        wait(pid, out, err);
    }

    using Answer = testnet::Answer;
    const Case& page;
    const std::string dir;
    const std::string views = dir + "/views.txt", out = dir + "/stdout.txt", err = dir + "/stderr.txt",
                      frames = dir + "/frames";
    testnet::TestServer login{testnet::TestServer::Scheme::Https};
    pid_t pid = -1;
};

TEST(PageLayoutRun, PagesThatEndedOrHeldTheProgramAreShownOrRefusedInTheDialog) {
    const Case cases[] = {
        {"a quiet sign-in page",
         "<title>Log in</title><form><input name=email><input type=password name=pass>",
         {}},
        {"the root styled as a table's cell", "<style>html{display:table-cell}</style>x", {}},
        {"every element a table's row", "<style>*{display:table-row}</style><p>x</p>", {}},
        {"the root a row by its own style", "<html style=\"display:table-row\"><p>x</p>", {}},
        {"one selector of 6000 combinators",
         "<style>" + repeated("a>", 6000) + "b{color:red}</style><b>x</b>",
         {kTooLong, kTooMuchMemory}},
        {"@media nested 10000 deep",
         "<style>" + repeated("@media screen{", 10000) + "p{color:red}" + repeated("}", 10000) +
             "</style><p>x",
         {kTooLong, kTooMuchMemory}},
        // Laid out in about the worker's time: shown or not, as fast as the machine is.
        {"a gallery of 3000 floated tiles", floatedTiles(3000, false), {kTooLong}, true},
        {"6000 floats of mixed sizes", floatedTiles(6000, true), {kTooLong}},
    };
    // All at once: each run waits for its worker on its own clock.
    std::vector<std::unique_ptr<PageRun>> runs;
    for (const Case& c : cases)
        runs.push_back(std::make_unique<PageRun>(c, "page-run-" + std::to_string(runs.size())));
    for (const auto& run : runs) {
        const Case& c = run->page;
        const Finished end = wait(run->pid, run->out, run->err);
        run->pid = -1;
        ASSERT_TRUE(end.exited) << c.name << ": killed by signal " << end.status;
        ASSERT_EQ(end.status, 0) << c.name << ": " << end.err;
        const ViewsFile listings(run->views);
        const Listing shown = listings.at(kLookedAt);
        const Listing alert = within(shown, "AlertView");
        if (c.refusals.empty() || (c.mayShow && alert.empty())) {
            EXPECT_TRUE(alert.empty()) << c.name << ": " << testing::PrintToString(textsOf(alert));
            const Listing dialog = within(shown, "FBLoginDialog");
            EXPECT_FALSE(dialog.empty()) << c.name << ": no dialog";
            for (const ListedView& view : dialog)
                EXPECT_FALSE(view.shows(" spinning")) << c.name << ": still loading: " << view.line;
            continue;
        }
        // One alert, the choice (a page refused is the same page the next time: the login is not
        // tried again by itself).
        const std::vector<std::string> texts = textsOf(alert);
        EXPECT_EQ(texts.size() == 4 ? texts[2] + " " + texts[3] : "", "Cancel Retry") << c.name;
        EXPECT_EQ(run->login.count("/login.php"), 1u) << c.name << ": the page asked for again";
        const bool said = std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
            return std::any_of(c.refusals.begin(), c.refusals.end(), [&](const char* refusal) {
                return text == std::string("Error -1017: ") + refusal;
            });
        });
        EXPECT_TRUE(said) << c.name << ": " << testing::PrintToString(texts);
    }
}

// Documentation installed on this machine (one page of each generator, its style sheets
// inline) as the login page: each is shown in the dialog, with no alert and no spinner, and
// the frame shows its words on the dialog's page.
TEST(PageLayoutRun, RealPagesOfOtherProjectsAreShownInTheDialog) {
    const auto pages = testweb::gatherRealPages(testenv::makeScratchDir("page-run-real-pages"), 1);
    ASSERT_GE(pages.size(), 5u) << "the documentation of scripts/install-deps' packages gives more";
    constexpr size_t kAtOnce = 4;
    for (size_t first = 0; first < pages.size(); first += kAtOnce) {
        std::vector<Case> cases;
        for (size_t i = first; i < std::min(pages.size(), first + kAtOnce); ++i)
            cases.push_back({pages[i].name.c_str(), pages[i].html, {}});
        std::vector<std::unique_ptr<PageRun>> runs;
        for (const Case& c : cases)
            runs.push_back(
                std::make_unique<PageRun>(c, "page-run-real-" + std::to_string(first + runs.size()), true));
        for (const auto& run : runs) {
            const char* name = run->page.name;
            const Finished end = wait(run->pid, run->out, run->err);
            run->pid = -1;
            ASSERT_TRUE(end.exited) << name << ": killed by signal " << end.status;
            ASSERT_EQ(end.status, 0) << name << ": " << end.err;
            const Listing shown = ViewsFile(run->views).at(kLookedAt);
            EXPECT_TRUE(within(shown, "AlertView").empty())
                << name << ": " << testing::PrintToString(textsOf(within(shown, "AlertView")));
            const ListedView* web = nullptr;
            const Listing dialog = within(shown, "FBLoginDialog");
            for (const ListedView& view : dialog) {
                EXPECT_FALSE(view.shows(" spinning")) << name << ": still loading: " << view.line;
                if (view.kind == "WebView") web = &view;
            }
            ASSERT_TRUE(web) << name << ": no page in the dialog";
            const auto frame = frameAt(run->frames, kLookedAt);
            ASSERT_TRUE(frame) << name;
            // Dark words on a light page (these pages are all written so).
            int ink = 0, paper = 0;
            for (int y = int(web->frame.minY()); y < int(web->frame.maxY()); ++y)
                for (int x = int(web->frame.minX()); x < int(web->frame.maxX()); ++x) {
                    const plat::Rgba p = frame->rgba(x, y);
                    ink += std::max({p.r, p.g, p.b}) < 128;
                    paper += std::min({p.r, p.g, p.b}) > 200;
                }
            const int area = int(web->frame.size.width * web->frame.size.height);
            EXPECT_GT(ink, 200) << name << ": no words on the page";
            EXPECT_GT(paper, area / 3) << name << ": the page is dark";
        }
    }
}

} // namespace pagelayoutrun
