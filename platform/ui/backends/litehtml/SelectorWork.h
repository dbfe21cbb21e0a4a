#pragma once
// The work of matching a page's style sheets to its elements, measured on litehtml's (0.6)
// tree just before it is styled. Each rule is tried at the elements its rightmost
// compound's names may match (IndexedRules.h), right to left, with litehtml's backtracking
// without memory: a descendant combinator tries each ancestor in turn and a general
// sibling combinator each earlier sibling, each running the rest of the rule again, so a
// chain of n `*` over a tree d deep costs about d choose n tests (28 stars over 40 divs: a
// quarter of a billion); structural pseudo-classes (:nth-child, :last-child,
// :only-of-type...) walk the element's siblings at each test; :not parses its argument at
// each test. A rule that matches is kept with its element, and counted with its
// declarations as if they were parsed there (they are parsed once per page: the measure
// errs high, as it does by leaving out the ancestor filter).
//
// The measure follows the matching step by step on the real tree, remembering what each
// part of a rule costs at each element (so it costs no more than the elements times the
// rules' parts): the first pass, which takes every pseudo-class as matching, exactly; the
// second, which litehtml runs where a rule with pseudo-classes matched, from above (a
// compound with a pseudo-class may match and may not, whichever costs more).
#include <memory>

namespace litehtml {
class element;
class css;
} // namespace litehtml

namespace plat::litehtml_pages {

struct SelectorLimits {
    // In steps (a rule's part tested at an element, about 30 ns): the tests, the ancestors and
    // siblings tried, children walked and bytes compared in shares of a step; a share for
    // each rule matched to an element (kept with it) and each byte of declarations parsed
    // for it. The limit is about two seconds of matching by that reckoning, past the page
    // worker's processor time, so it refuses at once only pages the worker would refuse
    // after all of it: about six times the work of the costliest real page measured
    // (Node.js's documentation of events: 11 million steps of only the rules that can match,
    // styled in a quarter of a second).
    long long work = 64'000'000;
};

// What a rule matched to an element costs besides its tests (allocations, the declarations'
// parsing), in steps: 500 ns.
constexpr long long kStepsPerMatch = 16;

struct SelectorWork {
    bool exceeded = false; // the limit was passed; the measure stopped there
    long long steps = 0;   // tests, ancestors and siblings tried
    long long matches = 0;
    long long declarationBytes = 0;
    long long work() const { return steps + kStepsPerMatch * matches + declarationBytes; }
};

// Adds to `work` what matching `sheet` to `root`'s tree costs (applyIndexedRules,
// IndexedRules.h).
void measureSelectorWork(const std::shared_ptr<litehtml::element>& root, const litehtml::css& sheet,
                         const SelectorLimits& limits, SelectorWork& work);

} // namespace plat::litehtml_pages
