#include "tests/support/litehtml/MeasuredPage.h"

#include "platform/ui/backends/litehtml/DefaultStyleSheet.h"
#include "platform/ui/backends/litehtml/ElementWalk.h"
#include "platform/ui/backends/litehtml/PageRoot.h"
#include "platform/ui/backends/litehtml/StyleVariables.h"

#include <litehtml/litehtml.h>

#include <unordered_map>

namespace testweb {

namespace {

using plat::litehtml_pages::forEachElement;
using plat::litehtml_pages::PageMeasures;
using plat::litehtml_pages::SelectorLimits;

// A table's grid (a protected member, reached the way a derived class may).
struct GridOf : litehtml::html_tag {
    static const litehtml::table_grid* of(litehtml::html_tag& table) {
        return (table.*(&GridOf::m_grid)).get();
    }
};

// What litehtml asks of its host while it parses a page: fixed font metrics, nothing drawn,
// nothing fetched.
class QuietContainer final : public litehtml::document_container {
  public:
    QuietContainer(const GridLimits& limits, const SelectorLimits& selectorLimits)
        : limits_(limits), selectorLimits_(selectorLimits) {}

    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int, litehtml::font_style, unsigned,
                                   litehtml::font_metrics* fm) override {
        if (fm) {
            fm->height = size;
            fm->ascent = size * 4 / 5;
            fm->descent = size - fm->ascent;
            fm->x_height = size / 2;
            fm->draw_spaces = true;
        }
        return 1;
    }
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr) override {
        return int(litehtml::tstring(text).size()) * 8;
    }
    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t*, litehtml::uint_ptr, litehtml::web_color,
                   const litehtml::position&) override {}
    int pt_to_px(int pt) const override { return pt; }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "sans"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
    void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
    void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& size) override {
        size.width = size.height = 0;
    }
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint&) override {}
    void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&,
                      bool) override {}
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
    void import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) override {
        text.clear();
    }
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
    void del_clip() override {}
    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, 320, 480);
    }
    std::shared_ptr<litehtml::element>
    create_element(const litehtml::tchar_t* tag, const litehtml::string_map&,
                   const std::shared_ptr<litehtml::document>& doc) override {
        // The web view's root and style elements.
        if (tag && litehtml::tstring(tag) == "html")
            return plat::litehtml_pages::makePageRoot(doc, limits_, selectorLimits_);
        if (tag && litehtml::tstring(tag) == "style")
            return plat::litehtml_pages::makeStyleWithoutVariables(doc);
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = 320;
        media.height = media.device_height = 480;
        media.color = 8;
        media.color_index = 0;
        media.monochrome = 0;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }

  private:
    GridLimits limits_;
    SelectorLimits selectorLimits_;
};

} // namespace

struct MeasuredPage::Parsed {
    Parsed(const GridLimits& limits, const SelectorLimits& selectorLimits)
        : container(limits, selectorLimits) {
        context.load_master_stylesheet(plat::litehtml_pages::kDefaultStyleSheet);
    }

    const PageMeasures& measures() const {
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

std::vector<TableGridCheck> MeasuredPage::grids() const {
    std::vector<TableGridCheck> checks;
    if (!parsed_->document || !parsed_->document->root()) return checks;
    std::unordered_map<const litehtml::element*, TableGridSize> measured;
    for (const TableGrid& grid : parsed_->measures().grids.tables)
        measured.emplace(grid.table, grid.size);
    for (const TableGrid& grid : builtTableGrids(parsed_->document->root())) {
        auto found = measured.find(grid.table);
        checks.push_back({found == measured.end() ? TableGridSize{} : found->second, grid.size});
    }
    return checks;
}

std::vector<std::string> MeasuredPage::attributeValues(const char* name) const {
    std::vector<std::string> values;
    if (!parsed_->document) return values;
    forEachElement(parsed_->document->root(), [&](const litehtml::element::ptr& element) {
        if (const char* value = element->get_attr(name)) values.emplace_back(value);
    });
    return values;
}

std::vector<TableGrid> builtTableGrids(const std::shared_ptr<litehtml::element>& root) {
    std::vector<TableGrid> grids;
    forEachElement(root, [&](const litehtml::element::ptr& element) {
        if (auto* tag = dynamic_cast<litehtml::html_tag*>(element.get())) {
            if (const litehtml::table_grid* grid = GridOf::of(*tag))
                grids.push_back({element.get(), {grid->rows_count(), grid->cols_count()}});
        }
    });
    return grids;
}

} // namespace testweb
