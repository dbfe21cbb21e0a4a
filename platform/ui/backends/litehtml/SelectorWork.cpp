#include "platform/ui/backends/litehtml/SelectorWork.h"

#include "platform/ui/backends/litehtml/ElementClasses.h"
#include "platform/ui/backends/litehtml/IndexedRules.h"

#include <litehtml/litehtml.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat::litehtml_pages {

namespace {

// A step is one test of a rule's part at an element (a select() call); lesser work counts
// in shares of one.
constexpr long long kBytesPerStep = 64;      // bytes of names and values compared
constexpr long long kChildrenPerStep = 4;    // children walked past
constexpr long long kClassPairsPerStep = 8;  // class names compared with the element's
constexpr long long kPseudoClassSteps = 16;  // a pseudo-class named (second pass)
constexpr long long kParsedBytesPerStep = 8; // bytes of a pseudo-class's argument parsed
// What the remembered costs may take, per pass: each part of a rule the elements' count
// of entries (so rules of more parts than that fit are refused when matching reaches them).
constexpr size_t kMemoBytes = 32u << 20;
constexpr size_t kMostParts = 256; // also bounds the measure's own recursion

using Steps = uint32_t;
constexpr Steps kSaturated = std::numeric_limits<Steps>::max();

Steps addSaturated(Steps a, long long b) {
    const long long sum = static_cast<long long>(a) + b;
    return sum >= static_cast<long long>(kSaturated) ? kSaturated : static_cast<Steps>(sum);
}

// The elements apply_stylesheet() visits (all but text), parents before children.
struct StyledNode {
    litehtml::element* element = nullptr;
    const char* tag = nullptr; // nullptr: no html_tag (a comment, a script), which matches nothing
    int parent = -1;
    int previous = -1; // the previous sibling that is no text
    int index = 0;     // among all the parent's children
    int siblings = 0;  // the parent's children
    long long classes = 0;
};

std::vector<StyledNode> styledNodesOf(const std::shared_ptr<litehtml::element>& root) {
    std::vector<StyledNode> nodes;
    StyledNode top;
    top.element = root.get();
    nodes.push_back(top);
    for (size_t n = 0; n < nodes.size(); ++n) {
        litehtml::element* element = nodes[n].element;
        if (const auto* tag = dynamic_cast<const litehtml::html_tag*>(element)) {
            nodes[n].tag = tag->get_tagName();
            nodes[n].classes = static_cast<long long>(ElementClasses::of(*tag).size());
        }
        const int count = static_cast<int>(element->get_children_count());
        int previous = -1;
        for (int i = 0; i < count; ++i) {
            const litehtml::element::ptr child = element->get_child(i);
            if (!child || child->get_display() == litehtml::display_inline_text) continue;
            StyledNode node;
            node.element = child.get();
            node.parent = static_cast<int>(n);
            node.previous = previous;
            node.index = i;
            node.siblings = count;
            previous = static_cast<int>(nodes.size());
            nodes.push_back(node);
        }
    }
    return nodes;
}

// One compound of a rule (right to left) and the combinator to the compound on its left.
struct RulePart {
    const litehtml::css_element_selector* compound = nullptr;
    litehtml::css_combinator combinator = litehtml::combinator_descendant;
    bool anyTag = true;
    long long steps = 0;                 // per test where the tag matches: its conditions and their bytes
    long long classNames = 0;            // compared with each of the element's
    std::vector<const char*> valuesRead; // attributes whose values are searched whole
    bool pseudo = false;
    long long pseudoSteps = 0; // per test in the second pass
    long long walks = 0;       // sibling walks per test in the second pass
};

RulePart rulePartOf(const litehtml::css_selector& link) {
    RulePart part;
    part.compound = &link.m_right;
    part.combinator = link.m_combinator;
    part.anyTag = link.m_right.m_tag.empty() || link.m_right.m_tag == "*";
    // The test's own step covers its tag and first condition.
    part.steps = -1;
    for (const litehtml::css_attribute_selector& condition : link.m_right.m_attrs) {
        const long long bytes = static_cast<long long>(condition.attribute.size() + condition.val.size());
        part.steps += 1 + bytes / kBytesPerStep;
        switch (condition.condition) {
        case litehtml::select_equal:
            if (condition.attribute == "class")
                part.classNames += static_cast<long long>(condition.class_val.size());
            break;
        case litehtml::select_contain_str:
        case litehtml::select_end_str:
            part.valuesRead.push_back(condition.attribute.c_str());
            break;
        case litehtml::select_pseudo_class: {
            // Each test names the pseudo-class and parses its argument; :not parses its own
            // argument and tests it, as deep as they nest, each level perhaps walking siblings.
            std::string name = condition.val;
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            long long levels = 1;
            for (size_t at = name.find("not("); at != std::string::npos; at = name.find("not(", at + 1))
                ++levels;
            part.pseudo = true;
            part.pseudoSteps += levels * (kPseudoClassSteps + bytes / kParsedBytesPerStep);
            if (name.find("child") != std::string::npos || name.find("type") != std::string::npos ||
                name.find("not") != std::string::npos)
                part.walks += levels;
            break;
        }
        default:
            break;
        }
    }
    part.steps = std::max(0LL, part.steps);
    return part;
}

struct PartCost {
    Steps cost = 0;
    bool match = false;
};

// What a search costs: select() from a part at the element, the search for a matching
// ancestor from the element up (find_ancestor), for a matching earlier sibling from the
// first up to the element (find_sibling).
enum CostSearch : uint8_t { kTest, kUp, kBefore };

// A rule's costs at an element, remembered per part (right to left).
struct CostEntry {
    uint32_t stamp = 0;
    uint8_t known = 0; // a bit for each search
    uint8_t match = 0;
    Steps cost[3] = {};
};

class RuleMatching {
  public:
    explicit RuleMatching(std::vector<StyledNode> nodes) : nodes_(std::move(nodes)) {
        const size_t perPart = std::max<size_t>(1, nodes_.size() * sizeof(CostEntry));
        mostParts_ = std::clamp<size_t>(kMemoBytes / perPart, 2, kMostParts);
        // Sized once: the searches hold on to their part's entries while deeper parts are tested.
        for (auto& memo : memo_)
            memo.reserve(mostParts_);
        scratch_.resize(mostParts_);
    }

    const std::vector<StyledNode>& nodes() const { return nodes_; }
    bool tooLong() const { return tooLong_; }

    // A new rule, from its rightmost compound.
    void rule(const litehtml::css_selector& selector) {
        parts_.clear();
        pseudo_ = false;
        for (const litehtml::css_selector* link = &selector; link; link = link->m_left.get()) {
            parts_.push_back(rulePartOf(*link));
            pseudo_ = pseudo_ || parts_.back().pseudo;
        }
        ++stamp_;
    }
    bool pseudo() const { return pseudo_; }

    // select(rule, apply_pseudo) at the element: the first pass (false) exactly, the second
    // (true) from above.
    PartCost select(int at, bool second) {
        second_ = second;
        return test(at, size_t{0});
    }

  private:
    CostEntry& entry(int at, size_t part) {
        std::vector<std::vector<CostEntry>>& memo = memo_[second_ ? 1 : 0];
        while (memo.size() <= part)
            memo.emplace_back(nodes_.size());
        CostEntry& e = memo[part][static_cast<size_t>(at)];
        if (e.stamp != stamp_) e = CostEntry{stamp_};
        return e;
    }

    bool recall(int at, size_t part, CostSearch search, PartCost& cost) {
        const CostEntry& e = entry(at, part);
        const uint8_t bit = uint8_t(1u << search);
        if (!(e.known & bit)) return false;
        cost = {e.cost[search], (e.match & bit) != 0};
        return true;
    }

    void remember(int at, size_t part, CostSearch search, PartCost cost) {
        CostEntry& e = entry(at, part);
        const uint8_t bit = uint8_t(1u << search);
        e.known |= bit;
        e.cost[search] = cost.cost;
        if (cost.match) e.match |= bit;
    }

    static long long walk(long long children) { return children / kChildrenPerStep + 1; }

    PartCost test(int at, size_t part) {
        if (part >= mostParts_) {
            tooLong_ = true;
            return {kSaturated, false};
        }
        PartCost result;
        if (part > 0 && recall(at, part, kTest, result)) return result;
        result = compute(at, part);
        if (part > 0) remember(at, part, kTest, result);
        return result;
    }

    PartCost compute(int at, size_t part) {
        const StyledNode& node = nodes_[static_cast<size_t>(at)];
        const RulePart& p = parts_[part];
        PartCost result{1, false};
        if (!node.tag || (!p.anyTag && p.compound->m_tag != node.tag)) return result;
        long long steps = p.steps + p.classNames * node.classes / kClassPairsPerStep;
        for (const char* name : p.valuesRead)
            if (const char* value = node.element->get_attr(name))
                steps += static_cast<long long>(std::strlen(value)) / kBytesPerStep;
        if (second_ && p.pseudo) steps += p.pseudoSteps + p.walks * walk(node.siblings + 2);
        result.cost = addSaturated(result.cost, steps);
        if (p.classNames > 0 && node.classes == 0) return result; // no class to find: spares the test
        if (node.element->select(*p.compound, false) == litehtml::select_no_match) return result;
        const bool sure = !second_ || !p.pseudo;
        if (part + 1 == parts_.size()) {
            result.match = sure;
            return result;
        }
        if (node.parent < 0) return result;
        PartCost left;
        switch (p.combinator) {
        case litehtml::combinator_child:
            left = test(node.parent, part + 1);
            break;
        case litehtml::combinator_descendant:
            left = up(node.parent, part + 1);
            break;
        case litehtml::combinator_adjacent_sibling:
            result.cost = addSaturated(result.cost, walk(node.index + 1));
            if (node.previous >= 0) left = test(node.previous, part + 1);
            break;
        case litehtml::combinator_general_sibling:
            result.cost = addSaturated(result.cost, walk(node.index + 1));
            if (node.previous >= 0) left = before(node.previous, part + 1);
            break;
        }
        result.cost = addSaturated(result.cost, left.cost);
        result.match = sure && left.match;
        return result;
    }

    // find_ancestor(): the element, then each ancestor, until one matches.
    PartCost up(int from, size_t part) {
        std::vector<std::pair<int, PartCost>>& path = scratch(part);
        path.clear();
        PartCost above;
        for (int at = from; at >= 0; at = nodes_[static_cast<size_t>(at)].parent) {
            if (recall(at, part, kUp, above)) break;
            const PartCost tested = test(at, part);
            path.emplace_back(at, tested);
            if (tested.match) break;
        }
        // Back down: each searched on to the ancestors above it unless it matched itself.
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const PartCost tested = it->second;
            const PartCost here =
                tested.match ? tested : PartCost{addSaturated(tested.cost, above.cost), above.match};
            remember(it->first, part, kUp, here);
            above = here;
        }
        return above;
    }

    // find_sibling(): the first sibling, then each next one up to this one, until one matches.
    PartCost before(int to, size_t part) {
        std::vector<std::pair<int, PartCost>>& path = scratch(part);
        path.clear();
        PartCost earlier;
        for (int at = to; at >= 0; at = nodes_[static_cast<size_t>(at)].previous) {
            if (recall(at, part, kBefore, earlier)) break;
            path.emplace_back(at, PartCost{});
        }
        // From the first sibling on, each is tested only while none before it matched.
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            PartCost here = earlier;
            if (!earlier.match) {
                const PartCost tested = test(it->first, part);
                here = {addSaturated(earlier.cost, tested.cost), tested.match};
            }
            remember(it->first, part, kBefore, here);
            earlier = here;
        }
        return earlier;
    }

    std::vector<std::pair<int, PartCost>>& scratch(size_t part) { return scratch_[part]; }

    std::vector<StyledNode> nodes_;
    std::vector<RulePart> parts_;
    bool pseudo_ = false;
    bool second_ = false;
    bool tooLong_ = false;
    size_t mostParts_ = kMostParts;
    uint32_t stamp_ = 0;
    std::vector<std::vector<CostEntry>> memo_[2];
    std::vector<std::vector<std::pair<int, PartCost>>> scratch_;
};

} // namespace

void measureSelectorWork(const std::shared_ptr<litehtml::element>& root, const litehtml::css& sheet,
                         const SelectorLimits& limits, SelectorWork& work) {
    if (!root || work.exceeded) return;
    RuleMatching matching(styledNodesOf(root));
    // The elements each rule is tried at, as the rules are indexed (IndexedRules.h).
    std::vector<int> everyElement;
    std::map<RuleKey::Kind, std::unordered_map<std::string, std::vector<int>>> byKey;
    for (size_t at = 0; at < matching.nodes().size(); ++at) {
        const auto* tag = dynamic_cast<const litehtml::html_tag*>(matching.nodes()[at].element);
        if (!tag) continue;
        everyElement.push_back(int(at));
        forEachKeyOf(*tag, [&](const RuleKey& key) {
            std::vector<int>& named = byKey[key.kind][key.name];
            if (named.empty() || named.back() != int(at)) named.push_back(int(at));
        });
    }
    static const std::vector<int> none;
    for (const litehtml::css_selector::ptr& selector : sheet.selectors()) {
        matching.rule(*selector);
        const long long declarations = static_cast<long long>(selector->m_style.size());
        const RuleKey key = ruleKeyOf(selector->m_right);
        const std::vector<int>* triedAt = &everyElement;
        if (key.kind != RuleKey::Kind::Everywhere) {
            const auto& named = byKey[key.kind];
            const auto found = named.find(key.name);
            triedAt = found == named.end() ? &none : &found->second;
        }
        for (const int at : *triedAt) {
            const PartCost first = matching.select(at, false);
            work.steps += first.cost;
            if (first.match) {
                ++work.matches;
                work.declarationBytes += declarations;
                if (matching.pseudo()) work.steps += matching.select(at, true).cost;
            }
            if (work.work() > limits.work || matching.tooLong()) {
                work.exceeded = true;
                return;
            }
        }
    }
}

} // namespace plat::litehtml_pages
