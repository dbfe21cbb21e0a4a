// The rules of a style sheet that cannot match any element of a page are left out before
// litehtml applies the sheet: rules whose rightmost compound names a tag, a class or an id
// the page lacks, compared as litehtml compares them; every other rule stays. A page
// styled with the rules left out is styled and laid out as with all of them, element by
// element, for selectors litehtml reads in odd ways and for real pages.
#include "platform/ui/backends/litehtml/DefaultStyleSheet.h"
#include "platform/ui/backends/litehtml/MatchableRules.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/litehtml/QuietContainer.h"
#include "tests/support/litehtml/RealPages.h"
#include "tests/support/litehtml/StyledElements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testweb::Rules;
using testweb::styledElements;

// How many of the page's own rules (its style elements') are kept for it.
size_t keptRules(const std::string& html, size_t* all = nullptr) {
    size_t kept = 0, count = 0;
    int sheets = 0;
    struct CountingRoot final : litehtml::html_tag {
        CountingRoot(const std::shared_ptr<litehtml::document>& doc, size_t& kept, size_t& count, int& sheets)
            : html_tag(doc), kept_(kept), count_(count), sheets_(sheets) {}
        void apply_stylesheet(const litehtml::css& sheet) override {
            if (!parent() && ++sheets_ == 2) { // the default style sheet comes first
                count_ = sheet.selectors().size();
                kept_ = plat::litehtml_pages::matchableRules(shared_from_this(), sheet).selectors().size();
            }
            html_tag::apply_stylesheet(sheet);
        }
        size_t &kept_, &count_;
        int& sheets_;
    };
    testweb::QuietContainer container(
        [&](const litehtml::tchar_t* tag, const std::shared_ptr<litehtml::document>& doc) {
            return litehtml::tstring(tag) == "html" ? std::make_shared<CountingRoot>(doc, kept, count, sheets)
                                                    : nullptr;
        });
    litehtml::context context;
    context.load_master_stylesheet(plat::litehtml_pages::kDefaultStyleSheet);
    (void)litehtml::document::createFromUTF8(html.c_str(), &container, &context);
    if (all) *all = count;
    return kept;
}

struct Case {
    const char* rule; // given {color:red;display:block;margin-left:3px;content:'z'}
    const char* body;
    bool kept;
};

// Selectors litehtml reads in its own ways (classes and ids without regard to case, tags in
// lower case, [class=...] matching any element with a class, pseudo-elements matched at the
// element they belong to), and the parts that never leave a rule out.
const Case kCases[] = {
    {".nav", "<p class=nav>x</p>", true},
    {".Nav", "<p class=nav>x</p>", true},
    {".nav", "<p class=NAV>x</p>", true},
    {".absent", "<p class=nav>x</p>", false},
    {".ABSENT", "<p class=absent2>x</p>", false},
    {"#Top", "<p id=top>x</p>", true},
    {"#top", "<p id=bottom>x</p>", false},
    {"#top", "<p id='top other'>x</p>", false},
    {"[id=top]", "<p id=TOP>x</p>", true},
    {"[id=top]", "<p id=bottom>x</p>", false},
    {"[id]", "<p>x</p>", true},
    {"[class=zzz]", "<p class=a>x</p>", true},
    {"[class~=zzz]", "<p class=a>x</p>", true},
    {"DIV", "<div>x</div>", true},
    {"div", "<DIV>x</DIV>", true},
    {"table", "<p>x</p>", false},
    {"tbody td", "<table><tr><td>x</td></tr></table>", true},
    {"body", "x", true},
    {"head", "x", true},
    {"*", "<p>x</p>", true},
    {"*.a", "<p class=b>x</p>", false},
    {".a.b", "<p class=a>x</p>", false},
    {".a.b", "<p class=a>x</p><p class=b>y</p>", true},
    {"p.a", "<p>x</p><span class=a>y</span>", true},
    {"p::before", "<p>x</p>", true},
    {"p::after", "<div>x</div>", false},
    {".a:before", "<p class=a>x</p>", true},
    {".a::after", "<p class=b>x</p>", false},
    {"p:not(.absent)", "<p>x</p>", true},
    {":not(p)", "<div>x</div>", true},
    {".absent:not(p)", "<p>x</p>", false},
    {"p:first-child", "<p>x</p>", true},
    {"a:hover", "<a href=x>x</a>", true},
    {"a:link", "<a href=x>x</a>", true},
    {"table:hover", "<a href=x>x</a>", false},
    {":root", "x", true},
    {"html > body > p", "<p>x</p>", true},
    {"div .absent", "<div>x</div>", false},
    // Rules whose left compounds name an element's ancestors (or none of them).
    {".x .y", "<p class=x>a</p><p class=y>b</p>", true},
    {".x .y", "<div class=x><p class=y>b</p></div>", true},
    {".X > .y", "<div class=x><p class=Y>b</p></div>", true},
    {"#top > p", "<div id=top><p>x</p></div><p>y</p>", true},
    {"DIV P", "<div><p>x</p></div>", true},
    {".a + .b .c", "<p class=a>x</p><div class=b><span class=c>y</span></div>", true},
    {".a ~ .b > .c", "<p class=a>x</p><p>z</p><div class=b><span class=c>y</span></div>", true},
    {"body.z p", "<p>x</p>", true},
    {"ul li li a", "<ul><li><a href=x>1</a><ul><li><a href=y>2</a></ul></ul>", true},
    {"p .\xC3\xA9t\xC3\xA9", "<p><b class=\xC3\xA9t\xC3\xA9>x</b></p>", true},
    {".absent div", "<div>x</div>", true},
    {".absent + p", "<p>x</p>", true},
    {"p ~ .absent", "<p>x</p><p>y</p>", false},
    {"input[type=submit]", "<form><input type=submit value=Go></form>", true},
    {"li", "<ul><li>x</li></ul>", true},
    {".r\xC3\xA9sum\xC3\xA9", "<p class=other>x</p>", true}, // a name of other bytes never leaves it out
    {"#\xC3\xA9t\xC3\xA9", "<p id=summer>x</p>", true},
    {".\xC3\xA9t\xC3\xA9", "<p class=\xC3\xA9t\xC3\xA9>x</p>", true},
    {"@media print{p", "<p>x</p>", true},
    {"@media screen{.absent", "<p>x</p>", false},
};

std::string pageOf(const Case& c) {
    const std::string rule = c.rule;
    const bool inMedia = rule.rfind("@media", 0) == 0;
    return "<html><head><style>" + rule + "{color:red;display:block;margin-left:3px;content:'z'}" +
           (inMedia ? "}" : "") + "</style></head><body>" + c.body + "</body></html>";
}

TEST(MatchableRules, RulesThatCannotMatchAreLeftOut) {
    for (const Case& c : kCases) {
        size_t all = 0;
        const size_t kept = keptRules(pageOf(c), &all);
        EXPECT_EQ(all, 1u) << c.rule;
        EXPECT_EQ(kept, c.kept ? 1u : 0u) << c.rule << " over " << c.body;
    }
}

TEST(MatchableRules, PagesAreStyledAsWithEveryRule) {
    for (const Case& c : kCases) {
        const std::string html = pageOf(c);
        const auto all = styledElements(html, Rules::All);
        EXPECT_EQ(styledElements(html, Rules::Matchable), all) << html;
        EXPECT_EQ(styledElements(html, Rules::MatchableIndexed), all) << html;
    }
    // All the cases' rules in one sheet over all their bodies.
    std::string rules, bodies;
    for (const Case& c : kCases) {
        if (std::string(c.rule).rfind("@media", 0) == 0) continue;
        rules += std::string(c.rule) + "{color:#" + std::to_string(100 + (&c - kCases)) +
                 ";margin-left:" + std::to_string(&c - kCases) + "px}";
        bodies += c.body;
    }
    const std::string html = "<style>" + rules + "</style>" + bodies;
    EXPECT_LT(keptRules(html), std::size(kCases));
    const auto all = styledElements(html, Rules::All);
    EXPECT_EQ(styledElements(html, Rules::Matchable), all);
    EXPECT_EQ(styledElements(html, Rules::MatchableIndexed), all);
}

// Real pages: of each generator installed here, one page, styled with its own style sheets
// and laid out.
TEST(MatchableRules, RealPagesAreStyledAsWithEveryRule) {
    const auto pages = testweb::gatherRealPages(testenv::makeScratchDir("real-pages"), 1);
    ASSERT_GE(pages.size(), 5u) << "the documentation of scripts/install-deps' packages gives more";
    size_t leftOut = 0;
    for (const testweb::RealPage& page : pages) {
        SCOPED_TRACE(page.name + " (" + page.generator + ")");
        const auto all = styledElements(page.html, Rules::All);
        for (const Rules rules : {Rules::Matchable, Rules::MatchableIndexed}) {
            const auto fewer = styledElements(page.html, rules);
            ASSERT_EQ(fewer.size(), all.size());
            const auto differ = std::mismatch(all.begin(), all.end(), fewer.begin());
            EXPECT_TRUE(differ.first == all.end())
                << "every rule:  " << *differ.first << "\nfewer rules: " << *differ.second;
        }
        size_t count = 0;
        if (!leftOut && keptRules(page.html, &count) < count) ++leftOut;
    }
    EXPECT_GT(leftOut, 0u) << "no real page's sheet had a rule left out";
}

} // namespace
