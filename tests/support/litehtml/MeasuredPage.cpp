/*
 * Parses a page with litehtml through a quiet container whose element maker swaps in the web
 * view's root and style elements, then reads back what that root measured while the page was
 * styled and its grids built. Parsed keeps the container, context and document together behind a
 * unique_ptr; declared in that order, the document is destroyed before the context and container
 * it was created against. The accessors fall back to an empty PageMeasures when there is no
 * document or no measures. grids() pairs each grid litehtml built with the size measured for the
 * same table element.
 */
#include "tests/support/litehtml/MeasuredPage.h"

#include "platform/ui/backends/litehtml/DefaultStyleSheet.h"
#include "platform/ui/backends/litehtml/ElementWalk.h"
#include "platform/ui/backends/litehtml/PageRoot.h"
#include "platform/ui/backends/litehtml/StyleVariables.h"
#include "tests/support/litehtml/QuietContainer.h"

#include <litehtml/litehtml.h>

#include <unordered_map>

namespace testweb {

namespace {

using plat::litehtml_pages::forEachElement;
using plat::litehtml_pages::PageMeasures;
using plat::litehtml_pages::SelectorLimits;

// A table's grid (a protected member, reached the way a derived class may).
struct GridOf : litehtml::html_tag {
    // &GridOf::m_grid names the html_tag member, so applying it to any html_tag reaches the
    // protected grid without a cast; the result is null when the tag holds no grid.
    static const litehtml::table_grid* of(litehtml::html_tag& table) {
        return (table.*(&GridOf::m_grid)).get();
    }
};

} // namespace

struct MeasuredPage::Parsed {
    // The maker captures both limits by value, so it does not depend on the caller's objects once
    // construction ends.
    Parsed(const GridLimits& limits, const SelectorLimits& selectorLimits)
        : container([limits, selectorLimits](const litehtml::tchar_t* tag,
                                             const std::shared_ptr<litehtml::document>& doc) {
              // The web view's root and style elements.
              const litehtml::tstring name = tag;
              if (name == "html") return plat::litehtml_pages::makePageRoot(doc, limits, selectorLimits);
              if (name == "style") return plat::litehtml_pages::makeStyleWithoutVariables(doc);
              return std::shared_ptr<litehtml::element>();
          }) {
        // Loaded before the constructor parses the page, so the default sheet is in the context
        // when the document is created and styled.
        context.load_master_stylesheet(plat::litehtml_pages::kDefaultStyleSheet);
    }

    const PageMeasures& measures() const {
        // A static, because a reference is returned and must outlive the call when nothing was
        // measured.
        static const PageMeasures kNone;
        const PageMeasures* measured =
            document ? plat::litehtml_pages::pageMeasuresOf(document->root().get()) : nullptr;
        return measured ? *measured : kNone;
    }

    QuietContainer container;
    litehtml::context context;
    std::shared_ptr<litehtml::document> document;
};

MeasuredPage::MeasuredPage(const std::string& html, const GridLimits& limits,
                           const SelectorLimits& selectorLimits)
    : parsed_(std::make_unique<Parsed>(limits, selectorLimits)) {
    // createFromUTF8 can leave the document null, and each accessor checks for that.
    parsed_->document =
        litehtml::document::createFromUTF8(html.c_str(), &parsed_->container, &parsed_->context);
}

MeasuredPage::~MeasuredPage() = default;

const SelectorWork& MeasuredPage::selectorWork() const {
    return parsed_->measures().selectors;
}

const GridMeasure& MeasuredPage::gridMeasure() const {
    return parsed_->measures().grids;
}

const plat::litehtml_pages::StyledTables& MeasuredPage::styledTables() const {
    return parsed_->measures().styledTables;
}

std::shared_ptr<litehtml::element> MeasuredPage::root() const {
    return parsed_->document ? parsed_->document->root() : nullptr;
}

std::vector<TableGridCheck> MeasuredPage::grids() const {
    std::vector<TableGridCheck> checks;
    if (!parsed_->document || !parsed_->document->root()) return checks;
    // Keyed by table element pointer; emplace keeps the first measure if a table appears twice.
    std::unordered_map<const litehtml::element*, TableGridSize> measured;
    for (const TableGrid& grid : parsed_->measures().grids.tables)
        measured.emplace(grid.table, grid.size);
    for (const TableGrid& grid : builtTableGrids(parsed_->document->root())) {
        auto found = measured.find(grid.table);
        // A built grid whose table has no measure gets a zero size, as the header's TableGridCheck
        // describes.
        checks.push_back({found == measured.end() ? TableGridSize{} : found->second, grid.size});
    }
    return checks;
}

std::vector<std::string> MeasuredPage::attributeValues(const char* name) const {
    std::vector<std::string> values;
    if (!parsed_->document) return values;
    forEachElement(parsed_->document->root(), [&](const litehtml::element::ptr& element) {
        // get_attr gives null when the attribute is absent, so only elements that carry it add a
        // value.
        if (const char* value = element->get_attr(name)) values.emplace_back(value);
    });
    return values;
}

std::vector<TableGrid> builtTableGrids(const std::shared_ptr<litehtml::element>& root) {
    std::vector<TableGrid> grids;
    forEachElement(root, [&](const litehtml::element::ptr& element) {
        // Only html_tag elements can hold a grid; text and other element kinds are skipped.
        if (auto* tag = dynamic_cast<litehtml::html_tag*>(element.get())) {
            if (const litehtml::table_grid* grid = GridOf::of(*tag))
                grids.push_back({element.get(), {grid->rows_count(), grid->cols_count()}});
        }
    });
    return grids;
}

} // namespace testweb
