#pragma once
// A page styled by litehtml with the web view's default style sheet and laid out, each of
// its elements written out as a line: its tag or text, display, float, position, box, font
// size and the values the cascade gave a few properties. Its root is litehtml's own, which
// tries every rule of a sheet at every element, or one that leaves out the rules that
// cannot match (MatchableRules.h) and tries them all, or only those each element's names
// may match (IndexedRules.h) as the web view's root does, and does nothing else of it.
#include <litehtml/litehtml.h>

#include <memory>
#include <string>
#include <vector>

namespace testweb {

enum class Rules { All, Matchable, MatchableIndexed };

std::vector<std::string> styledElements(const std::string& html, Rules rules, int width = 320);

// A root element that applies of each style sheet only the rules that can match.
std::shared_ptr<litehtml::element> makeMatchableRulesRoot(const std::shared_ptr<litehtml::document>& doc);
// One that also tries at each element only the rules its names may match.
std::shared_ptr<litehtml::element> makeIndexedRulesRoot(const std::shared_ptr<litehtml::document>& doc);

} // namespace testweb
