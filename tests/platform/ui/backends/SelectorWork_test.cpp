// The work of matching a page's style sheets, measured before litehtml styles the page,
// against litehtml's own backtracking written out plainly (without the measure's memory
// of what each part of a rule cost where), at the elements the rule is tried at (those its
// rightmost compound's names may match): rule by rule the same count of tests, for chains
// of descendant and of sibling combinators.
#include "tests/support/RepeatedText.h"
#include "tests/support/litehtml/MeasuredPage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using testenv::repeated;
using testweb::MeasuredPage;
using testweb::SelectorWork;

struct Tests {
    long long count = 0;
    bool match = false;
};

// select() of a chain of `parts` universal selectors joined by descendant combinators, at
// an element with `ancestors` elements above it, as litehtml runs it: the element, then
// each ancestor from the nearest, until the rest of the chain matches there.
Tests descendantChain(int ancestors, int parts) {
    Tests tests{1, parts == 1};
    for (int above = ancestors - 1; above >= 0 && !tests.match; --above) {
        const Tests rest = descendantChain(above, parts - 1);
        tests = {tests.count + rest.count, rest.match};
    }
    return tests;
}

// select() of a chain of `parts` p joined by general sibling combinators, at the p with
// `index` p before it in its parent: the walk to it through its parent's children (a step
// for each four), then each earlier sibling from the first, until the rest matches there.
Tests siblingChain(int index, int parts) {
    if (parts == 1) return {1, true};
    Tests tests{1 + (index + 1) / 4 + 1, false};
    for (int earlier = 0; earlier < index && !tests.match; ++earlier) {
        const Tests rest = siblingChain(earlier, parts - 1);
        tests = {tests.count + rest.count, rest.match};
    }
    return tests;
}

// The tests measured for `rule` over `body`, as the web view measures them over the default
// style sheet and the page's: the page's with it less the page's without.
long long testsOf(const std::string& rule, const std::string& body) {
    const MeasuredPage with("<style>" + rule + "</style>" + body);
    const MeasuredPage without("<style></style>" + body);
    EXPECT_FALSE(with.selectorWork().exceeded);
    return with.selectorWork().steps - without.selectorWork().steps;
}

TEST(SelectorWorkTest, ChainsOfCombinatorsCostTheTestsLitehtmlMakes) {
    // Universal selectors over nested divs: html (no ancestor), head and body (one), the
    // divs (two and more).
    const std::pair<int, int> chains[] = {{1, 3}, {2, 5}, {4, 12}, {8, 16}, {12, 18}, {18, 17}};
    for (const auto& [parts, divs] : chains) {
        long long expected = descendantChain(0, parts).count + 2 * descendantChain(1, parts).count;
        for (int div = 0; div < divs; ++div)
            expected += descendantChain(div + 2, parts).count;
        EXPECT_EQ(testsOf(repeated("* ", parts) + "{color:red}", repeated("<div>", divs)), expected)
            << parts << " universal selectors over " << divs << " divs";
    }
    // Rules in one sheet cost what each costs alone.
    const std::string divs = repeated("<div>", 12);
    EXPECT_EQ(testsOf(repeated("* ", 6) + "{color:red}" + repeated("* ", 4) + "{color:blue}", divs),
              testsOf(repeated("* ", 6) + "{color:red}", divs) +
                  testsOf(repeated("* ", 4) + "{color:blue}", divs));
    // Paragraphs side by side in a div: the rule is tried only at the paragraphs (its
    // rightmost compound names their tag), not at html, head, body and the div.
    const std::pair<int, int> siblings[] = {{2, 10}, {3, 30}, {6, 20}, {10, 24}};
    for (const auto& [parts, paragraphs] : siblings) {
        long long expected = 0;
        for (int p = 0; p < paragraphs; ++p)
            expected += siblingChain(p, parts).count;
        EXPECT_EQ(testsOf("p" + repeated("~p", parts - 1) + "{color:red}",
                          "<div>" + repeated("<p>x</p>", paragraphs) + "</div>"),
                  expected)
            << parts << " paragraphs in a chain over " << paragraphs;
    }
}

} // namespace
