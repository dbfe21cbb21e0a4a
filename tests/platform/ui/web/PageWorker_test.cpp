// Pages are laid out in a worker process the kernel bounds: a worker that loops, eats
// memory, crashes, never answers or answers nonsense costs a refusal that says which,
// never the program, and the page shown stays; pages that crashed or held the program
// before are shown, or refused within the worker's bounds.
#include "platform/ui/WebPageWire.h"
#include "platform/ui/backends/pageworker/PageWorkers.h"
#include "tests/platform/ui/web/WebFixture.h"
#include "tests/support/RepeatedText.h"
#include "tests/support/bounded/StandInWorkerPath.h"
#include "tests/support/web/PageWorkerEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>

using testnet::Answer;
using testnet::TestServer;
using webtest::WebFixture;

namespace {

using testenv::repeated;

const char* const kTooLong = "The page took too long to lay out.";
const char* const kTooMuchMemory = "The page needs too much memory to be shown.";
const char* const kNotLaidOut = "The page could not be laid out.";

class PageWorkerTest : public ::testing::Test, public WebFixture {
  protected:
    // Loads `markup` from the loopback server over the page shown, and returns the log.
    std::vector<std::string> load(const std::string& markup) {
        Answer answer = Answer::text(markup);
        answer.contentType = "text/html";
        server.answer("/page", std::move(answer));
        delegate.log.clear();
        delegate.failures.clear();
        web->loadRequest(plat::URLRequest(server.url("/page")));
        settle();
        return delegate.log;
    }

    std::vector<std::string> refusedLog() const {
        return {"ask other " + server.url("/page"), "start", "fail URLErrorDomain -1017"};
    }

    TestServer server;
};

TEST_F(PageWorkerTest, AWorkerPastItsBoundsOrBeyondSenseCostsARefusalThatSaysWhich) {
    plat::ProcessBounds bounds;
    bounds.cpuSeconds = 0.5;
    bounds.wallSeconds = 3.0;
    bounds.memoryBytes = size_t(64) << 20;
    bounds.answerBytes = size_t(1) << 20;
    struct Case {
        std::vector<std::string> worker; // the stand-in's arguments
        const char* reason;
    };
    const Case cases[] = {
        {{"serve", "spin"}, kTooLong},
        {{"serve", "sleep"}, kTooLong},
        {{"silent"}, kTooLong},
        {{"serve", "allocate"}, kTooMuchMemory},
        {{"serve", "exit", "86"}, kTooMuchMemory},
        {{"serve", "answer", "18446744073709551615"}, kTooMuchMemory}, // an answer without end
        {{"serve", "crash"}, kNotLaidOut},
        {{"serve", "exit", "3"}, kNotLaidOut},
        {{"garbage"}, kNotLaidOut},
        {{"serve", "answer", "100"}, kNotLaidOut}, // a hundred bytes that are no layout
        {{"serve", "echo"}, kNotLaidOut},          // the question reversed
    };
    ASSERT_EQ(load("<title>Shown</title><p>The page"),
              (std::vector<std::string>{"ask other " + server.url("/page"), "start", "finish"}));
    for (const Case& c : cases) {
        std::vector<std::string> command{testenv::standInWorker()};
        command.insert(command.end(), c.worker.begin(), c.worker.end());
        std::string name;
        for (const std::string& argument : c.worker)
            name += argument + " ";
        const auto standIn = plat::pageworker::makeWebPageEngine(command, text, bounds);
        plat::installWebPageEngine(standIn.get());
        EXPECT_EQ(load("<title>Other</title><p>Another page"), refusedLog()) << name;
        ASSERT_EQ(delegate.failures.size(), 1u) << name;
        EXPECT_EQ(delegate.failures[0], c.reason) << name;
        EXPECT_EQ(web->title(), "Shown") << name;
        EXPECT_FALSE(web->isLoading()) << name;
        web->stopLoading();
        plat::installWebPageEngine(engine.get());
    }
}

TEST_F(PageWorkerTest, PagesThatHeldTheProgramAreRefusedWithinTheWorkersBounds) {
    struct Case {
        const char* name;
        std::string markup;
        std::vector<const char*> reasons; // either
    };
    const Case cases[] = {
        {"one selector of 6000 combinators",
         "<style>" + repeated("a>", 6000) + "b{color:red}</style><b>x</b>",
         {kTooLong, kTooMuchMemory}},
        {"@media nested 10000 deep",
         repeated("<style>@media screen{", 1) + repeated("@media screen{", 9999) + "p{color:red}" +
             repeated("}", 10000) + "</style><p>x",
         {kTooLong, kTooMuchMemory}},
        {"6000 floats of mixed sizes",
         [] {
             std::string page;
             for (int i = 0; i < 6000; ++i)
                 page += "<div style=\"float:left;width:" + std::to_string(20 + i % 90) +
                         "px;height:" + std::to_string(10 + (i * 7) % 80) + "px\"></div>";
             return page;
         }(),
         {kTooLong}},
    };
    ASSERT_EQ(load("<title>Shown</title><p>The page"),
              (std::vector<std::string>{"ask other " + server.url("/page"), "start", "finish"}));
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.markup), refusedLog()) << c.name;
        ASSERT_EQ(delegate.failures.size(), 1u) << c.name;
        EXPECT_NE(std::find(c.reasons.begin(), c.reasons.end(), delegate.failures[0]), c.reasons.end())
            << c.name << ": " << delegate.failures[0];
        EXPECT_EQ(web->title(), "Shown") << c.name;
    }
}

// The worker kept for page after page lays each out as a worker started for it alone does:
// neither a page laid out before nor one the engine refused changes the next.
TEST(PageWorkerProgram, OneWorkerLaysOutPageAfterPageAsWorkersOfTheirOwnDo) {
    const std::atomic<bool> never{false};
    const plat::ProcessBounds bounds = plat::pageworker::pageWorkerBounds();
    const std::vector<std::string> program{testweb::pageWorkerProgram()};
    auto answerOf = [&](plat::BoundedWorker& worker, const std::string& markup) {
        plat::WebPageRequest request;
        request.markup = markup;
        request.url = "http://page.example/dir/index.html";
        const plat::BoundedRun run = worker.ask(plat::encodeRequest(request), bounds, never);
        EXPECT_EQ(run.end, plat::BoundedRun::End::Answered) << run.detail;
        return plat::decodeAnswer(run.answer);
    };
    const std::string pages[] = {
        "<title>One</title><p>The first page, <b>in bold</b>",
        "<title>Two</title><table><tr><td>a cell<td>another</table><ul><li>an item</ul>",
        repeated("<div>", 600) + "too deep", // refused by the engine
        "<title>One</title><p>The first page, <b>in bold</b>",
    };
    plat::BoundedWorker kept;
    ASSERT_EQ(kept.start(program, bounds, never).end, plat::BoundedRun::End::Answered);
    for (const std::string& page : pages) {
        const std::optional<plat::WebPageAnswer> answer = answerOf(kept, page);
        ASSERT_TRUE(answer) << page;
        plat::BoundedWorker alone;
        ASSERT_EQ(alone.start(program, bounds, never).end, plat::BoundedRun::End::Answered);
        EXPECT_TRUE(answer == answerOf(alone, page)) << page;
        EXPECT_TRUE(kept.alive());
    }
    const std::optional<plat::WebPageAnswer> refused = answerOf(kept, pages[2]);
    ASSERT_TRUE(refused);
    const auto* refusal = std::get_if<plat::WebPageRefusal>(&*refused);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(*refusal, plat::WebPageRefusal::TooDeep);
}

} // namespace
