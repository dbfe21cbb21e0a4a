#include "platform/ui/backends/litehtml/PageRoot.h"

#include "platform/ui/backends/litehtml/StyleVariables.h"

#include <litehtml/litehtml.h>

namespace plat::litehtml_pages {

namespace {

class PageRoot final : public litehtml::html_tag {
  public:
    PageRoot(const std::shared_ptr<litehtml::document>& doc, const GridLimits& gridLimits,
             const SelectorLimits& selectorLimits)
        : html_tag(doc), gridLimits_(gridLimits), selectorLimits_(selectorLimits) {}

    void apply_stylesheet(const litehtml::css& sheet) override {
        if (!parent()) {
            // Before the first sheet: litehtml reads the attributes after it.
            if (!attributesDefused_) withoutVariablesInAttributes(shared_from_this());
            attributesDefused_ = true;
            measureSelectorWork(shared_from_this(), sheet, selectorLimits_, measures_.selectors);
            if (measures_.selectors.exceeded) return;
        }
        html_tag::apply_stylesheet(sheet);
    }

    void parse_styles(bool is_reparse) override {
        html_tag::parse_styles(is_reparse);
        if (parent() || is_reparse || measures_.selectors.exceeded)
            return; // once, before the anonymous boxes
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
