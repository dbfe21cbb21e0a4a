/*
 * Renders a page with litehtml under fixed font metrics and dumps one line per element in document
 * order: its tag or quoted text, display, float, position, box, font size and a fixed set of style
 * properties. Under any Rules other than All, the html element becomes a MatchableRulesRoot, which
 * catches each style sheet at the root, passes it through matchableRules, and applies what remains
 * either with applyIndexedRules or with litehtml's own matching. Tests can then compare the dumps
 * from the three ways of styling a page.
 */
#include "tests/support/litehtml/StyledElements.h"

#include "platform/ui/backends/litehtml/DefaultStyleSheet.h"
#include "platform/ui/backends/litehtml/ElementWalk.h"
#include "platform/ui/backends/litehtml/IndexedRules.h"
#include "platform/ui/backends/litehtml/MatchableRules.h"
#include "tests/support/litehtml/QuietContainer.h"

#include <litehtml/el_text.h>

namespace testweb {

namespace {

class MatchableRulesRoot final : public litehtml::html_tag {
  public:
    MatchableRulesRoot(const std::shared_ptr<litehtml::document>& doc, bool indexed)
        : html_tag(doc), indexed_(indexed) {}
    void apply_stylesheet(const litehtml::css& sheet) override {
        // Only the document root filters; an html element with a parent styles the way litehtml's
        // html_tag does.
        if (parent()) return html_tag::apply_stylesheet(sheet);
        const litehtml::css rules = plat::litehtml_pages::matchableRules(shared_from_this(), sheet);
        // The indexed path hands the whole root to applyIndexedRules; otherwise litehtml matches
        // the reduced sheet itself, recursing from this root.
        if (indexed_)
            plat::litehtml_pages::applyIndexedRules(shared_from_this(), rules);
        else
            html_tag::apply_stylesheet(rules);
    }

  private:
    bool indexed_;
};

std::string line(const litehtml::element::ptr& element) {
    // The order of this list fixes the order of properties in each line, so dumps compare line by
    // line.
    static const char* const kProperties[] = {"color",
                                              "background-color",
                                              "font-weight",
                                              "font-style",
                                              "text-decoration",
                                              "visibility",
                                              "list-style-type",
                                              "border-top-style",
                                              "border-top-width",
                                              "white-space",
                                              "text-align",
                                              "margin-left",
                                              "padding-top",
                                              "content",
                                              "line-height",
                                              "font-family",
                                              "width",
                                              "vertical-align"};
    std::string text;
    // Text nodes are recognized by their type and printed in quotes; any other element without a
    // tag name prints as "?".
    if (dynamic_cast<litehtml::el_text*>(element.get())) {
        element->get_text(text);
        text = "\"" + text + "\"";
    } else {
        text = element->get_tagName() ? element->get_tagName() : "?";
    }
    const litehtml::position box = element->get_placement();
    // Display, float and position are enums, printed as their integer values.
    text += " display " + std::to_string(element->get_display()) + " float " +
            std::to_string(element->get_float()) + " position " +
            std::to_string(element->get_element_position()) + " box " + std::to_string(box.x) + "," +
            std::to_string(box.y) + " " + std::to_string(box.width) + "x" + std::to_string(box.height) +
            " font " + std::to_string(element->get_font_size());
    for (const char* name : kProperties) {
        // With inherited false and a null default, a property the element does not set itself
        // gives null and is left out of the line.
        const char* value = element->get_style_property(name, false, nullptr);
        if (value) text += std::string(" ") + name + ":" + value;
    }
    return text;
}

} // namespace

std::vector<std::string> styledElements(const std::string& html, Rules rules, int width) {
    QuietContainer container(
        [rules](const litehtml::tchar_t* tag, const std::shared_ptr<litehtml::document>& doc) {
            // Under Rules::All, and for every tag other than html, the maker returns null so
            // litehtml makes its own element.
            if (rules == Rules::All || litehtml::tstring(tag) != "html")
                return std::shared_ptr<litehtml::element>();
            return std::shared_ptr<litehtml::element>(
                std::make_shared<MatchableRulesRoot>(doc, rules == Rules::MatchableIndexed));
        });
    litehtml::context context;
    context.load_master_stylesheet(plat::litehtml_pages::kDefaultStyleSheet);
    const auto document = litehtml::document::createFromUTF8(html.c_str(), &container, &context);
    std::vector<std::string> lines;
    // An unparsed page, or one with no root, gives no lines.
    if (!document || !document->root()) return lines;
    // Laid out at `width` so each element's placement is filled in before the dump reads it.
    document->render(width);
    plat::litehtml_pages::forEachElement(
        document->root(), [&](const litehtml::element::ptr& element) { lines.push_back(line(element)); });
    return lines;
}

// A root that reduces each sheet with matchableRules and then lets litehtml match it, for
// containers built elsewhere.
std::shared_ptr<litehtml::element> makeMatchableRulesRoot(const std::shared_ptr<litehtml::document>& doc) {
    return std::make_shared<MatchableRulesRoot>(doc, false);
}

// The same root, applying the reduced rules through applyIndexedRules instead.
std::shared_ptr<litehtml::element> makeIndexedRulesRoot(const std::shared_ptr<litehtml::document>& doc) {
    return std::make_shared<MatchableRulesRoot>(doc, true);
}

} // namespace testweb
