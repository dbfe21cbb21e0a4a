#include "platform/ui/backends/litehtml/PageRoot.h"

#include "platform/ui/backends/litehtml/ElementWalk.h"
#include "platform/ui/backends/litehtml/IndexedRules.h"
#include "platform/ui/backends/litehtml/MatchableRules.h"
#include "platform/ui/backends/litehtml/StyleVariables.h"

#include <litehtml/litehtml.h>

#include <cstring>

namespace plat::litehtml_pages {

namespace {

// An element's overflow (a protected member, reached the way a derived class may).
struct OverflowOf : litehtml::html_tag {
    static litehtml::overflow& of(litehtml::html_tag& tag) { return tag.*(&OverflowOf::m_overflow); }
};

// Overflow applies to boxes that hold blocks, never to an inline element: litehtml clipped
// what an inline element holds to its own box, which has no size when it holds blocks (a
// div of a display litehtml does not know, such as flex, is inline to it), and hid a whole
// page's content.
void leaveInlineElementsUnclipped(const litehtml::element::ptr& root) {
    forEachElement(root, [](const litehtml::element::ptr& element) {
        auto* tag = dynamic_cast<litehtml::html_tag*>(element.get());
        if (tag && tag->get_display() == litehtml::display_inline)
            OverflowOf::of(*tag) = litehtml::overflow_visible;
    });
}

class PageRoot final : public litehtml::html_tag {
  public:
    PageRoot(const std::shared_ptr<litehtml::document>& doc, const GridLimits& gridLimits,
             const SelectorLimits& selectorLimits)
        : html_tag(doc), gridLimits_(gridLimits), selectorLimits_(selectorLimits) {}

    void apply_stylesheet(const litehtml::css& sheet) override {
        if (parent()) return html_tag::apply_stylesheet(sheet);
        // Before the first sheet: litehtml reads the attributes after it.
        if (!attributesDefused_) withoutVariablesInAttributes(shared_from_this());
        attributesDefused_ = true;
        const litehtml::css rules = matchableRules(shared_from_this(), sheet);
        measureSelectorWork(shared_from_this(), rules, selectorLimits_, measures_.selectors);
        if (!measures_.selectors.exceeded) applyIndexedRules(shared_from_this(), rules);
    }

    // Browsers make the root element a block however it is styled (unless it shows
    // nothing): litehtml has no parent to put around a root styled as a table's part.
    const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                                const litehtml::tchar_t* def = nullptr) const override {
        const litehtml::tchar_t* value = html_tag::get_style_property(name, inherited, def);
        if (parent() || !name || std::strcmp(name, "display") != 0) return value;
        return value && std::strcmp(value, "none") == 0 ? value : "block";
    }

    void parse_styles(bool is_reparse) override {
        html_tag::parse_styles(is_reparse);
        if (parent() || is_reparse || measures_.selectors.exceeded)
            return; // once, before the anonymous boxes
        leaveInlineElementsUnclipped(shared_from_this());
        StyledTables& tables = measures_.styledTables;
        tables = measureStyledTables(shared_from_this(), {gridLimits_.nesting});
        if (tables.tooDeep || tables.tooCostly) hideAll(shared_from_this());
    }

    void init() override {
        if (!parent()) {
            if (measures_.selectors.exceeded || measures_.styledTables.tooDeep ||
                measures_.styledTables.tooCostly)
                return;
            measures_.grids = measureTableGrids(shared_from_this(), gridLimits_);
            if (measures_.grids.exceeded != GridMeasure::Exceeded::None) return;
        }
        html_tag::init();
    }

    const PageMeasures& measures() const { return measures_; }

  private:
    GridLimits gridLimits_;
    SelectorLimits selectorLimits_;
    bool attributesDefused_ = false;
    PageMeasures measures_;
};

} // namespace

std::shared_ptr<litehtml::element> makePageRoot(const std::shared_ptr<litehtml::document>& doc,
                                                const GridLimits& gridLimits,
                                                const SelectorLimits& selectorLimits) {
    return std::make_shared<PageRoot>(doc, gridLimits, selectorLimits);
}

const PageMeasures* pageMeasuresOf(const litehtml::element* root) {
    const auto* pageRoot = dynamic_cast<const PageRoot*>(root);
    return pageRoot ? &pageRoot->measures() : nullptr;
}

} // namespace plat::litehtml_pages
