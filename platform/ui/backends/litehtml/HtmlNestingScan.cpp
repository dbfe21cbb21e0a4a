/*
 * Estimates how deep and how costly a page's element tree will get without building it. A
 * tokenizer runs over the bytes and replays a reduced form of the HTML tree builder's rules on a
 * stack of open element names. Scanner::run alternates text() and markup(). Tags go through tag(),
 * which counts attributes and calls handle(); afterStartTag() then skips raw text, script or
 * plaintext bodies according to rawKind_, which startTag set. handle() dispatches to startTag or
 * endTag, which push and pop stack_ and the formatting list active_, while tables_, selects_ and
 * formatting_ keep counts. node() and element() charge each created node to result_. The first
 * limit passed sets result_.exceeded, and run stops at the next token boundary.
 */
#include "platform/ui/backends/litehtml/HtmlNestingScan.h"
#include "platform/ui/backends/litehtml/HtmlWhitespace.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

namespace plat::litehtml_pages {

namespace {

using Names = std::unordered_set<std::string_view>;

bool isIn(const Names& names, std::string_view name) {
    return names.count(name) != 0;
}

// HTML's element categories, by the parser's rules.
const Names kVoid = {"area",  "base",  "basefont", "bgsound", "br",    "col",    "embed",
                     "frame", "hr",    "image",    "img",     "input", "keygen", "link",
                     "meta",  "param", "source",   "track",   "wbr"};
// The formatting elements the parser keeps to reopen; startTag records each one in active_, and
// depthNow counts them as possible nesting.
const Names kFormatting = {"a",    "b", "big",   "code",   "em",     "font", "i",
                           "nobr", "s", "small", "strike", "strong", "tt",   "u"};
// Start tags that first close a p in button scope, through closeParagraph.
const Names kClosesParagraph = {
    "address", "article", "aside",    "blockquote", "center", "details",   "dialog",  "dir",
    "div",     "dl",      "fieldset", "figcaption", "figure", "footer",    "header",  "hgroup",
    "main",    "menu",    "nav",      "ol",         "p",      "section",   "summary", "ul",
    "pre",     "listing", "form",     "hr",         "xmp",    "plaintext", "h1",      "h2",
    "h3",      "h4",      "h5",       "h6",         "li",     "dd",        "dt",      "search"};
const Names kHeadings = {"h1", "h2", "h3", "h4", "h5", "h6"};
// End tags that close their element when it is in scope.
const Names kBlockEnds = {"address", "article", "aside",   "blockquote", "button",   "center",     "details",
                          "dialog",  "dir",     "div",     "dl",         "fieldset", "figcaption", "figure",
                          "footer",  "header",  "hgroup",  "listing",    "main",     "menu",       "nav",
                          "ol",      "pre",     "section", "summary",    "ul",       "search"};
// Elements isSpecial treats as blocks. They stop a generic end tag's search and closeListItem's
// search, and inside a formatting element they make endFormatting keep the nesting.
const Names kSpecial = {
    "address",    "applet",   "area",   "article", "aside",     "base",     "basefont", "bgsound",
    "blockquote", "body",     "br",     "button",  "caption",   "center",   "col",      "colgroup",
    "dd",         "details",  "dir",    "div",     "dl",        "dt",       "embed",    "fieldset",
    "figcaption", "figure",   "footer", "form",    "frame",     "frameset", "h1",       "h2",
    "h3",         "h4",       "h5",     "h6",      "head",      "header",   "hgroup",   "hr",
    "html",       "iframe",   "img",    "input",   "keygen",    "li",       "link",     "listing",
    "main",       "marquee",  "menu",   "meta",    "nav",       "noembed",  "noframes", "noscript",
    "object",     "ol",       "p",      "param",   "plaintext", "pre",      "script",   "search",
    "section",    "select",   "source", "style",   "summary",   "table",    "tbody",    "td",
    "template",   "textarea", "tfoot",  "th",      "thead",     "title",    "tr",       "track",
    "ul",         "wbr",      "xmp"};
// defaultScope stops at these, so from inside a table or cell an element opened outside it is out
// of scope.
const Names kScopeBoundaries = {"applet", "caption", "html",   "table",   "td",
                                "th",     "marquee", "object", "template"};
// Opening one pushes a marker onto active_. Formatting entries before the marker are no longer
// matched, and popping the element drops entries through the marker.
const Names kMarkers = {"applet", "caption", "marquee", "object", "template", "td", "th"};
// Elements that directly hold table parts; a cell pops back to one of these, and inSelect stops
// its search at them.
const Names kTableContext = {"table", "tbody", "thead", "tfoot", "tr"};
// Start tags of these names go to tablePart instead of the general rules.
const Names kTableParts = {"caption", "col", "colgroup", "tbody", "thead", "tfoot", "tr", "td", "th"};
// Start tags that take SVG or MathML content back to HTML.
const Names kBreakOut = {
    "b",     "big",   "blockquote", "body",   "br",   "center", "code",  "dd", "div",  "dl",   "dt",
    "em",    "embed", "h1",         "h2",     "h3",   "h4",     "h5",    "h6", "head", "hr",   "i",
    "img",   "li",    "listing",    "menu",   "meta", "nobr",   "ol",    "p",  "pre",  "ruby", "s",
    "small", "span",  "strong",     "strike", "sub",  "sup",    "table", "tt", "u",    "ul",   "var"};
// Their content is skipped up to their own end tag ('r' in rawKind_), with no markup read inside.
const Names kRawText = {"style", "xmp", "iframe", "noembed", "noframes"};
const Names kEscapableRawText = {"title", "textarea"};

// What one node costs beyond its depth (as HtmlNesting.h counts it).
constexpr long long kNodeShare = 16;

// The namespace an open element is in; SVG and MathML elements follow the foreign-content rules in
// startTag and endTag.
enum class Space { Html, Svg, MathMl };

// One entry of the open-element stack, holding only what the scope and closing rules look at.
struct Open {
    std::string name;
    Space space = Space::Html;
    bool htmlInside = false; // SVG and MathML elements whose content is HTML again
};

// One tag as the tokenizer read it, with just the attribute facts the tree rules and cost counts
// need.
struct Tag {
    std::string name;
    bool end = false;
    bool selfClosing = false;
    std::string encoding;       // annotation-xml's, which decides whether HTML lies inside
    bool fontAttribute = false; // font with color, face or size, which leaves SVG and MathML
    int attributes = 0;         // duplicates included: the parser checks each before dropping it
};

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

// Does `</name` followed by a tag's end start at `at`? (The end tag of raw text.)
bool endTagAt(std::string_view html, size_t at, std::string_view name) {
    // The page's bytes are lowered before comparing, so `name` must already be lower case.
    if (at + 2 + name.size() > html.size() || html[at] != '<' || html[at + 1] != '/') return false;
    for (size_t k = 0; k < name.size(); ++k)
        if (lowerAscii(html[at + 2 + k]) != name[k]) return false;
    const size_t after = at + 2 + name.size();
    // The end of the page right after the name also counts: '</title>' and '</title x' match
    // 'title', '</titles' does not.
    return after == html.size() || isHtmlWhitespace(html[after]) || html[after] == '/' || html[after] == '>';
}

bool startsWith(std::string_view html, size_t at, std::string_view prefix) {
    // substr stops at the end of the page, so a prefix running past it compares unequal.
    return html.substr(at, prefix.size()) == prefix;
}

// Letters after `at` spell `word` (any case) and end where a tag name ends.
bool wordAt(std::string_view html, size_t at, std::string_view word) {
    if (at + word.size() > html.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (lowerAscii(html[at + k]) != word[k]) return false;
    const size_t after = at + word.size();
    // Unlike endTagAt, the end of the page right after the word does not count.
    return after < html.size() && (isHtmlWhitespace(html[after]) || html[after] == '/' || html[after] == '>');
}

// Reads html_ once from the start. stack_, active_ and the counters carry the parser's state from
// one token to the next, and result_ collects the measures.
class Scanner {
  public:
    Scanner(std::string_view html, const ScanLimits& limits) : html_(html), limits_(limits) {}

    NestingScan run() {
        size_t at = 0;
        // Each branch returns a position past `at`, so the loop always advances; it also stops
        // once any limit has been exceeded.
        while (at < html_.size() && result_.exceeded == NestingScan::Exceeded::None)
            at = html_[at] == '<' ? markup(at) : text(at);
        return result_;
    }

  private:
    // ---- Tokenizer ----

    size_t text(size_t at) {
        // With no further '<', find returns npos and min turns it into the page's end.
        const size_t end = std::min(html_.find('<', at), html_.size());
        bool inWord = false;
        // For example, 'ab cd' makes three nodes: 'ab', the space and 'cd'.
        for (size_t k = at; k < end; ++k) {
            const auto c = static_cast<unsigned char>(html_[k]);
            if (isHtmlWhitespace(char(c))) {
                node(); // litehtml makes a node of every space
                inWord = false;
            } else if (c >= 0xE3 && c <= 0xE9) {
                node(); // CJK characters are nodes of their own
                inWord = false;
            } else if (!inWord) {
                node();
                inWord = true;
            }
        }
        return end;
    }

    size_t markup(size_t at) {
        // A '<' as the last byte ends the scan without adding a node.
        if (at + 1 >= html_.size()) return html_.size();
        const char next = html_[at + 1];
        if (isAlpha(next)) return tag(at + 1, false);
        if (next == '/') {
            if (at + 2 < html_.size() && isAlpha(html_[at + 2])) return tag(at + 2, true);
            // '</>' is dropped with no node at all.
            if (at + 2 < html_.size() && html_[at + 2] == '>') return at + 3;
            return bogusComment(at + 2);
        }
        if (next == '!') {
            if (startsWith(html_, at, "<!--")) return comment(at + 4);
            // CDATA is read as such only when the current element is SVG or MathML; in HTML it
            // falls through to a bogus comment.
            if (startsWith(html_, at, "<![CDATA[") && !stack_.empty() && stack_.back().space != Space::Html) {
                const size_t end = html_.find("]]>", at + 9);
                // An unterminated CDATA section takes the rest of the page.
                return end == std::string_view::npos ? html_.size() : end + 3;
            }
            return bogusComment(at + 2);
        }
        // '<?' starts a bogus comment that runs to the next '>'.
        if (next == '?') return bogusComment(at + 1);
        node(); // a lone '<' is text
        return at + 1;
    }

    size_t bogusComment(size_t at) {
        // Each comment becomes one node, whatever its length.
        node();
        const size_t end = html_.find('>', at);
        return end == std::string_view::npos ? html_.size() : end + 1;
    }

    size_t comment(size_t at) {
        node();
        // '<!-->' and '<!--->' end the comment at once.
        if (startsWith(html_, at, ">")) return at + 1;
        if (startsWith(html_, at, "->")) return at + 2;
        for (size_t k = at; k < html_.size(); ++k) {
            if (html_[k] != '-') continue;
            if (startsWith(html_, k, "-->")) return k + 3;
            // '--!>' also closes a comment.
            if (startsWith(html_, k, "--!>")) return k + 4;
        }
        return html_.size();
    }

    // A tag whose name starts at `at`; returns where the markup after it starts. A tag cut
    // off by the end of the page is dropped, as the parser drops it.
    size_t tag(size_t at, bool end) {
        Tag token;
        token.end = end;
        size_t k = at;
        // The name runs to whitespace, '/' or '>'; '<DIV class=x>' gives the name 'div'.
        while (k < html_.size() && !isHtmlWhitespace(html_[k]) && html_[k] != '/' && html_[k] != '>')
            ++k;
        // Lowered so that every later comparison with the name tables ignores case.
        token.name = lowered(html_.substr(at, k - at));
        const bool wantsEncoding = token.name == "annotation-xml";
        // Attributes: names, then values quoted, unquoted or absent.
        while (k < html_.size()) {
            const char c = html_[k];
            if (isHtmlWhitespace(c)) {
                ++k;
            } else if (c == '>') {
                ++k;
                // handle() runs only once the closing '>' is found, so a tag cut off by the end of
                // the page counts nothing.
                handle(token);
                return afterStartTag(token, k);
            } else if (c == '/') {
                ++k;
                // A '/' marks the tag self-closing only when '>' follows it; otherwise it is
                // skipped like whitespace.
                if (k < html_.size() && html_[k] == '>') token.selfClosing = true;
            } else {
                const size_t nameStart = k;
                ++k; // a first '=' belongs to the name
                while (k < html_.size() && !isHtmlWhitespace(html_[k]) && html_[k] != '/' &&
                       html_[k] != '>' && html_[k] != '=')
                    ++k;
                // For '<a =x>', the first '=' stays in the name, giving the attribute name '=x'.
                const std::string_view name = html_.substr(nameStart, k - nameStart);
                // Every attribute name counts, duplicates included.
                ++token.attributes;
                if (token.name == "font") {
                    const std::string attribute = lowered(name);
                    if (attribute == "color" || attribute == "face" || attribute == "size")
                        token.fontAttribute = true;
                }
                while (k < html_.size() && isHtmlWhitespace(html_[k]))
                    ++k;
                // With no '=' after the name, the attribute has no value and the loop goes on to
                // the next one.
                if (k >= html_.size() || html_[k] != '=') continue;
                ++k;
                while (k < html_.size() && isHtmlWhitespace(html_[k]))
                    ++k;
                // An '=' at the end of the page ends the loop, and the function returns
                // html_.size().
                if (k >= html_.size()) break;
                size_t valueStart = k, valueEnd;
                if (html_[k] == '"' || html_[k] == '\'') {
                    const size_t close = html_.find(html_[k], k + 1);
                    // An unterminated quote makes the rest of the page part of the tag, which is
                    // then dropped.
                    if (close == std::string_view::npos) return html_.size();
                    valueStart = k + 1;
                    valueEnd = close;
                    k = close + 1;
                } else {
                    // An unquoted value ends at whitespace or '>'; a '/' stays in the value.
                    while (k < html_.size() && !isHtmlWhitespace(html_[k]) && html_[k] != '>')
                        ++k;
                    valueEnd = k;
                }
                // Only annotation-xml's encoding is kept, lowered for the comparison in
                // pushForeign.
                if (wantsEncoding && lowered(name) == "encoding")
                    token.encoding = lowered(html_.substr(valueStart, valueEnd - valueStart));
            }
        }
        return html_.size();
    }

    // Raw text and scripts: the start tag decided how the bytes after it are read.
    size_t afterStartTag(const Tag& token, size_t at) {
        // End tags and ordinary start tags continue right after '>'.
        if (token.end || !rawKind_) return at;
        const std::string name = token.name;
        const char kind = rawKind_;
        // rawKind_ is cleared before skipping, so the next tag does not inherit it.
        rawKind_ = 0;
        // After plaintext nothing more is tokenized, so no later tag counts.
        if (kind == 'p') return html_.size(); // plaintext: the rest is text
        size_t end = kind == 's' ? scriptEnd(at) : std::string_view::npos;
        if (kind == 'r') {
            // Raw text ends at the first '</name' that ends like a tag: in '<title>a</b></title>',
            // the '</b>' is text.
            for (size_t k = html_.find('<', at); k != std::string_view::npos; k = html_.find('<', k + 1))
                if (endTagAt(html_, k, name)) {
                    end = k;
                    break;
                }
        }
        if (end == std::string_view::npos) return html_.size();
        // end + 2 skips '</', so the closing tag is read as an ordinary end tag: its attributes
        // are counted and it goes through handle().
        return tag(end + 2, true);
    }

    // Where a script's end tag starts: `</script` outside the doubly escaped parts that
    // "<!--" followed by "<script" opens (the tokenizer's script states, step by step).
    size_t scriptEnd(size_t at) {
        // Mirrors the tokenizer's script data states, where '<!--' and '<script' inside a script
        // change which '</script' ends it.
        enum { Data, Escaped, EscapedDash, EscapedDashDash, Double, DoubleDash, DoubleDashDash } state = Data;
        for (size_t k = at; k < html_.size(); ++k) {
            const char c = html_[k];
            switch (state) {
            case Data:
                // In Data, the first '</script' ends the script.
                if (endTagAt(html_, k, "script")) return k;
                if (startsWith(html_, k, "<!--")) {
                    // The state starts at EscapedDashDash, so '<!-->' goes straight back to Data;
                    // k += 3 and the loop's ++k skip all four bytes.
                    state = EscapedDashDash;
                    k += 3;
                }
                break;
            case Escaped:
            case EscapedDash:
            case EscapedDashDash:
                if (c == '<') {
                    if (endTagAt(html_, k, "script")) return k;
                    state = Escaped;
                    // '<script' followed by whitespace, '/' or '>' enters the doubly escaped part,
                    // where '</script' no longer ends the script; k += 6 lands on the final 't'.
                    if (wordAt(html_, k + 1, "script")) {
                        state = Double;
                        k += 6;
                    }
                } else if (c == '-') {
                    state = state == Escaped ? EscapedDash : EscapedDashDash;
                } else if (c == '>' && state == EscapedDashDash) {
                    state = Data;
                } else {
                    state = Escaped;
                }
                break;
            case Double:
            case DoubleDash:
            case DoubleDashDash:
                if (c == '<') {
                    state = Double;
                    // Inside the doubly escaped part, '</script' only goes back to Escaped; k += 7
                    // with the loop's ++k skips the whole '</script'.
                    if (k + 1 < html_.size() && html_[k + 1] == '/' && wordAt(html_, k + 2, "script")) {
                        state = Escaped;
                        k += 7;
                    }
                } else if (c == '-') {
                    state = state == Double ? DoubleDash : DoubleDashDash;
                } else if (c == '>' && state == DoubleDashDash) {
                    state = Data;
                } else {
                    state = Double;
                }
                break;
            }
        }
        // Without an end tag, afterStartTag treats the rest of the page as script.
        return std::string_view::npos;
    }

    // ---- The parser's open elements ----

    void handle(const Tag& token) {
        // Attributes are counted before dispatch, end tags included.
        countAttributes(token);
        const size_t open = stack_.size();
        const long long work = result_.work;
        if (token.end)
            endTag(token);
        else
            startTag(token);
        // A tag that changed neither the stack size nor the work counted nothing: '<td>' outside a
        // table, or a repeated '<body>', is charged as stray.
        if (stack_.size() == open && result_.work == work) strayTag();
    }

    void element() {
        ++result_.elements;
        // Only the first limit passed is recorded; later ones leave exceeded as it is.
        if (result_.exceeded == NestingScan::Exceeded::None && result_.elements > limits_.elements)
            result_.exceeded = NestingScan::Exceeded::Elements;
    }

    // ---- Attributes ----

    void countAttributes(const Tag& token) {
        const long long n = token.attributes;
        result_.attributes += int(n);
        // A tag with 4 attributes adds 6 checks (3 + 2 + 1).
        result_.attributeChecks += n * (n - 1) / 2; // each against the earlier ones of its tag
        long long element = n;
        // Attributes of repeated html and body tags merge into one element: with body tags of 3
        // and then 5 attributes, the second adds 5 × 3 = 15 checks and the element holds 8.
        if (!token.end && (token.name == "html" || token.name == "body")) {
            long long& merged = token.name == "html" ? htmlAttributes_ : bodyAttributes_;
            result_.attributeChecks += n * merged; // each looked up among the element's own
            merged += n;
            element = merged;
        }
        if (result_.exceeded != NestingScan::Exceeded::None) return;
        // A single element's attribute count is tested before the page-wide totals.
        if (element > limits_.elementAttributes)
            result_.exceeded = NestingScan::Exceeded::ElementAttributes;
        else if (result_.attributes > limits_.attributes || result_.attributeChecks > limits_.attributeChecks)
            result_.exceeded = NestingScan::Exceeded::Attributes;
    }

    // A new formatting element is compared with each one of its name the parser may reopen,
    // every attribute of the one looked up among the other's.
    void compareFormatting(const std::string& name, int attributes) {
        // The walk stops at the last marker. A new b with 2 attributes after two open b's with 3
        // each adds 2 × 3 + 2 × 3 = 12 checks.
        for (auto it = active_.rbegin(); it != active_.rend() && !it->marker; ++it)
            if (it->name == name) result_.attributeChecks += (long long)attributes * it->attributes;
        if (result_.exceeded == NestingScan::Exceeded::None &&
            result_.attributeChecks > limits_.attributeChecks)
            result_.exceeded = NestingScan::Exceeded::Attributes;
    }

    // A tag that opened and closed nothing (a cell outside a table, the end of an element
    // not open): the parser records it as an error with a copy of its open elements, and
    // finding that out walked them, so it costs the depth it stands at.
    void strayTag() {
        // The cost is the depth the parser may reach now, charged as work.
        result_.work += depthNow();
        if (result_.exceeded == NestingScan::Exceeded::None && result_.work > limits_.work)
            result_.exceeded = NestingScan::Exceeded::Work;
    }

    // True when the tag stays in the top element's foreign content. Under a plain SVG or MathML
    // element that holds for any tag, and under a MathML text element only for mglyph and
    // malignmark. Under other elements whose content is HTML, tags are read as HTML.
    bool foreignAtTop(const Tag& token) const {
        if (stack_.empty() || stack_.back().space == Space::Html) return false;
        const Open& top = stack_.back();
        if (top.htmlInside) {
            const bool mathText = top.space == Space::MathMl && top.name != "annotation-xml";
            return mathText && (token.name == "mglyph" || token.name == "malignmark");
        }
        return true;
    }

    bool inSelect() const {
        // selects_ lets pages without an open select skip the stack walk.
        if (selects_ == 0) return false;
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
            if (it->space == Space::Html && it->name == "select") return true;
            if (it->space == Space::Html && (isIn(kTableContext, it->name) || it->name == "template"))
                return false;
        }
        return false;
    }

    // A list box inside a table: the table's own tags close the list box.
    bool selectInTable() const {
        // Example: for table, tbody, tr, td, select, the walk meets the select and then the table,
        // so the result is true.
        bool select = false;
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
            if (it->space != Space::Html) continue;
            if (it->name == "select") select = true;
            if (it->name == "template") return false;
            if (it->name == "table") return select;
        }
        return false;
    }

    void startTag(const Tag& token) {
        const std::string& t = token.name;
        if (foreignAtTop(token)) {
            // Tags outside kBreakOut, and font without color, face or size, stay in foreign
            // content; the rest leave it.
            if (!isIn(kBreakOut, t) && !token.fontAttribute) {
                node();
                element();
                const Space space =
                    t == "svg" && stack_.back().name == "annotation-xml" ? Space::Svg : stack_.back().space;
                // A self-closing foreign element is counted but never opened.
                if (!token.selfClosing) pushForeign(t, space, token);
                return;
            }
            // Pops foreign elements up to an HTML element or an element whose content is HTML,
            // then handles the tag by the HTML rules.
            while (!stack_.empty() && stack_.back().space != Space::Html && !stack_.back().htmlInside)
                pop();
        }
        if (inSelect()) {
            // A table tag inside a select that lies in a table closes the select and is handled
            // again; each retry follows popping a select.
            if ((t == "table" || isIn(kTableParts, t)) && selectInTable()) {
                popThrough("select");
                return startTag(token);
            }
            if (t == "option") {
                if (top("option")) pop();
            } else if (t == "optgroup") {
                if (top("option")) pop();
                if (top("optgroup")) pop();
            } else if (t == "select" || t == "input" || t == "keygen" || t == "textarea") {
                popThrough("select");
                // A nested select only closes the open one; input, keygen and textarea close it
                // and are then handled outside it.
                if (t == "select") return;
                return startTag(token);
            } else if (t == "script") {
                // A script inside a select counts as an element plus its text, and its body is
                // skipped as script.
                node(2);
                element();
                rawKind_ = 's';
                return;
            } else if (t != "template") {
                return; // ignored inside a list box
            }
            // Only option, optgroup and template reach here and open.
            push(t);
            return;
        }
        // These add nothing here; handle() then charges them as stray tags, after countAttributes
        // merged their attributes.
        if (t == "html" || t == "body" || t == "head") return;

        if (isIn(kTableParts, t)) return tablePart(token);
        if (t == "table") {
            // A table start tag directly in table context closes the open table first, so
            // '<table><table>' makes two siblings, not a nesting.
            if (!stack_.empty() && isIn(kTableContext, stack_.back().name) && inScope("table", tableScope))
                popThrough("table");
            push(t);
            return;
        }
        if (isIn(kClosesParagraph, t)) closeParagraph();
        // A heading directly inside a heading closes it; headings never nest through this rule.
        if (isIn(kHeadings, t) && !stack_.empty() && isIn(kHeadings, stack_.back().name)) pop();
        if (t == "li") closeListItem({"li"});
        if (t == "dd" || t == "dt") closeListItem({"dd", "dt"});
        if (t == "button" && inScope("button", defaultScope)) popThrough("button");
        // A nobr in scope is ended before the new one opens.
        if (t == "nobr" && inScope("nobr", defaultScope)) endFormatting("nobr");
        // An a still active since the last marker is ended first, so nested a tags do not nest.
        if (t == "a" && activeAfterMarker("a")) endFormatting("a");
        if ((t == "option" || t == "optgroup") && top("option")) pop();
        if (t == "script") rawKind_ = 's';
        if (isIn(kRawText, t) || isIn(kEscapableRawText, t)) rawKind_ = 'r';
        if (t == "plaintext") rawKind_ = 'p';
        // Raw text, script and plaintext elements are never pushed; afterStartTag skips their
        // content.
        if (rawKind_) {
            node(2); // an element whose text is not markup, and its text
            element();
            return;
        }
        // Void elements count as nodes but never open.
        if (isIn(kVoid, t)) {
            node();
            element();
            return;
        }
        if (t == "svg" || t == "math") {
            node();
            element();
            if (!token.selfClosing) pushForeign(t, t == "svg" ? Space::Svg : Space::MathMl, token);
            return;
        }
        // Every other start tag opens an element.
        push(t);
        if (isIn(kFormatting, t)) {
            compareFormatting(t, token.attributes);
            // Recorded with its attribute count for compareFormatting; formatting_ adds it to
            // depthNow as nesting the parser may reopen.
            active_.push_back({t, false, token.attributes});
            ++formatting_;
        }
        // Markers for applet, marquee and object opened here.
        if (isIn(kMarkers, t)) active_.push_back({"", true});
    }

    void tablePart(const Tag& token) {
        const std::string& t = token.name;
        // col is always empty, so it only counts.
        if (t == "col") {
            node();
            element();
            return;
        }
        // A new part of a table closes the cell and the parts it belongs in.
        if (inScope("td", tableScope) || inScope("th", tableScope)) {
            if (t == "td" || t == "th" || t == "tr" || t == "tbody" || t == "thead" || t == "tfoot" ||
                t == "caption" || t == "colgroup") {
                // Pops down to the innermost cell, then pops the cell itself.
                while (!stack_.empty() && !top("td") && !top("th"))
                    pop();
                if (!stack_.empty()) pop();
            }
        }
        // Directly inside a template, table parts just open with no table needed.
        if (top("template")) {
            push(t);
            if (isIn(kMarkers, t)) active_.push_back({"", true});
            return;
        }
        if (stack_.empty() || !isIn(kTableContext, stack_.back().name)) return; // ignored outside a table
        if (t == "td" || t == "th") {
            // A cell pops back to the nearest table, row group or row.
            while (!stack_.empty() && !isIn(kTableContext, stack_.back().name))
                pop();
        } else if (t == "tr") {
            // A row pops back to a row group or the table.
            while (!stack_.empty() && !top("tbody") && !top("thead") && !top("tfoot") && !top("table"))
                pop();
        } else {
            // caption, colgroup and row groups pop back to the table.
            while (!stack_.empty() && !top("table"))
                pop();
        }
        push(t);
        if (isIn(kMarkers, t)) active_.push_back({"", true});
    }

    void endTag(const Tag& token) {
        const std::string& t = token.name;
        if (!stack_.empty() && stack_.back().space != Space::Html) {
            // In foreign content, an end tag closes the nearest foreign element of its name
            // together with everything above it. The search stops at the first HTML element, and
            // the tag then falls to the HTML rules.
            for (size_t k = stack_.size(); k-- > 0;) {
                if (stack_[k].space == Space::Html) break;
                if (stack_[k].name == t) {
                    while (stack_.size() > k)
                        pop();
                    return;
                }
            }
        }
        if (inSelect()) {
            // A table end tag inside a select that lies in that table closes the select and is
            // handled again.
            if ((t == "table" || t == "caption" || isIn(kTableContext, t) || t == "td" || t == "th") &&
                selectInTable() && inScope(t, tableScope)) {
                popThrough("select");
                return endTag(token);
            }
            if (t == "option" && top("option")) pop();
            if (t == "optgroup") {
                // '</optgroup>' with an option on top of an optgroup closes the option first.
                if (top("option") && stack_.size() >= 2 && stack_[stack_.size() - 2].name == "optgroup")
                    pop();
                if (top("optgroup")) pop();
            }
            if (t == "select") popThrough("select");
            // Every other end tag inside a select is ignored.
            return;
        }
        if (t == "p") {
            closeParagraph();
        } else if (t == "li") {
            if (inScope("li", listItemScope)) popThrough("li");
        } else if (t == "dd" || t == "dt") {
            if (inScope(t, defaultScope)) popThrough(t);
        } else if (isIn(kHeadings, t)) {
            // Any heading end tag closes the nearest open heading of any level, so '<h2>…</h3>'
            // closes the h2; the search stops at scope boundaries.
            for (size_t k = stack_.size(); k-- > 0;) {
                if (isIn(kHeadings, stack_[k].name)) {
                    while (stack_.size() > k)
                        pop();
                    break;
                }
                if (defaultScope(stack_[k])) break;
            }
        } else if (isIn(kBlockEnds, t) || t == "applet" || t == "marquee" || t == "object") {
            if (inScope(t, defaultScope)) popThrough(t);
        } else if (t == "form") {
            if (inScope("form", defaultScope)) {
                for (size_t k = stack_.size(); k-- > 0;)
                    if (stack_[k].name == "form") {
                        // Only the form's own entry is removed, and elements opened inside it stay
                        // open at one level less.
                        stack_.erase(stack_.begin() + long(k));
                        break;
                    }
            }
        } else if (isIn(kTableContext, t) || t == "td" || t == "th" || t == "caption") {
            if (inScope(t, tableScope)) popThrough(t);
        } else if (isIn(kFormatting, t) && activeAfterMarker(t)) {
            // A formatting end tag whose entry is still active goes to endFormatting, which may
            // keep the nesting.
            endFormatting(t);
        } else if (t != "body" && t != "html" && t != "br") {
            // Any other end tag closes the nearest HTML element of its name with everything above
            // it, unless a special element comes first; then it is ignored.
            for (size_t k = stack_.size(); k-- > 0;) {
                if (stack_[k].space == Space::Html && stack_[k].name == t) {
                    while (stack_.size() > k)
                        pop();
                    break;
                }
                if (isSpecial(stack_[k])) break;
            }
        }
    }

    // ---- Scopes and closing ----

    static bool isSpecial(const Open& e) {
        if (e.space == Space::Html) return isIn(kSpecial, e.name);
        // Among foreign elements, only those holding HTML and annotation-xml count as blocks.
        return e.htmlInside || e.name == "annotation-xml";
    }

    static bool defaultScope(const Open& e) {
        if (e.space == Space::Html) return isIn(kScopeBoundaries, e.name);
        return e.htmlInside || e.name == "annotation-xml";
    }
    static bool listItemScope(const Open& e) {
        return defaultScope(e) || (e.space == Space::Html && (e.name == "ol" || e.name == "ul"));
    }
    static bool buttonScope(const Open& e) {
        return defaultScope(e) || (e.space == Space::Html && e.name == "button");
    }
    static bool tableScope(const Open& e) {
        // Only html, table and template bound table scope, so cells and rows inside are found from
        // anywhere in the table.
        return e.space == Space::Html && (e.name == "html" || e.name == "table" || e.name == "template");
    }

    template <class Boundary> bool inScope(std::string_view name, Boundary boundary) const {
        for (size_t k = stack_.size(); k-- > 0;) {
            // The name is tested before the boundary, so a table is in table scope even though
            // table is a boundary.
            if (stack_[k].space == Space::Html && stack_[k].name == name) return true;
            if (boundary(stack_[k])) return false;
        }
        return false;
    }

    bool top(std::string_view name) const {
        return !stack_.empty() && stack_.back().space == Space::Html && stack_.back().name == name;
    }

    void closeParagraph() {
        if (inScope("p", buttonScope)) popThrough("p");
    }

    // li, dd and dt close an open item of their kind unless a block other than address,
    // div or p lies between.
    void closeListItem(std::initializer_list<std::string_view> kinds) {
        for (size_t k = stack_.size(); k-- > 0;) {
            const Open& e = stack_[k];
            if (e.space == Space::Html && std::find(kinds.begin(), kinds.end(), e.name) != kinds.end()) {
                while (stack_.size() > k)
                    pop();
                return;
            }
            // For example, '<li><div><li>' closes the first li, while '<li><ul><li>' nests.
            if (isSpecial(e) &&
                !(e.space == Space::Html && (e.name == "address" || e.name == "div" || e.name == "p")))
                return;
        }
    }

    bool activeAfterMarker(std::string_view name) const {
        for (auto it = active_.rbegin(); it != active_.rend() && !it->marker; ++it)
            if (it->name == name) return true;
        return false;
    }

    // A formatting element's end: it leaves the open elements and the list of elements to
    // reopen, and whatever was opened inside it stays open (the parser may move it).
    void endFormatting(std::string_view name, bool evenOutOfScope = false) {
        // onStack equal to the stack size means the element is not open.
        size_t onStack = stack_.size();
        for (size_t k = stack_.size(); k-- > 0;)
            if (stack_[k].space == Space::Html && stack_[k].name == name) {
                onStack = k;
                break;
            }
        const bool inScopeNow = inScope(name, defaultScope);
        // An open element out of scope makes the end tag ignored entirely; a closed one is still
        // dropped from active_.
        if (onStack < stack_.size() && !inScopeNow && !evenOutOfScope) return; // ignored
        for (auto it = active_.rbegin(); it != active_.rend() && !it->marker; ++it)
            if (it->name == name) {
                // std::next(it).base() is the forward iterator to the same entry `it` points at.
                active_.erase(std::next(it).base());
                --formatting_;
                break;
            }
        if (onStack >= stack_.size()) return;
        // Without a block inside it, everything opened inside it closes with it; with one,
        // the parser moves that block out and the nesting stays.
        bool blockInside = false;
        // '<b><div><i>' then '</b>' leaves div and i open, one level up; '<b><i>' then '</b>' pops
        // both.
        for (size_t k = onStack + 1; k < stack_.size() && !blockInside; ++k)
            blockInside = isSpecial(stack_[k]);
        if (blockInside) {
            stack_.erase(stack_.begin() + long(onStack));
        } else {
            while (stack_.size() > onStack)
                pop();
        }
    }

    void popThrough(std::string_view name) {
        // Pops up to and including the topmost element of that name; if none is open, it empties
        // the stack.
        while (!stack_.empty()) {
            const bool found = top(name);
            pop();
            if (found) return;
        }
    }

    void pop() {
        const Open& e = stack_.back();
        // Popping a marker element also drops active_ entries back through its marker, keeping
        // formatting_ in step.
        if (e.space == Space::Html && isIn(kMarkers, e.name)) {
            while (!active_.empty()) {
                const bool marker = active_.back().marker;
                if (!marker) --formatting_;
                active_.pop_back();
                if (marker) break;
            }
        }
        // tables_ and selects_ count open elements, so every removal through pop keeps them exact.
        if (e.space == Space::Html && e.name == "table") --tables_;
        if (e.space == Space::Html && e.name == "select") --selects_;
        stack_.pop_back();
    }

    void push(const std::string& name) {
        // The element is charged before it opens, at the depth of its parent's children.
        node();
        element();
        stack_.push_back({name, Space::Html, false});
        if (name == "select") ++selects_;
        if (name == "table") {
            // result_.tables keeps the deepest table nesting seen, not the current count.
            result_.tables = std::max(result_.tables, ++tables_);
            if (result_.tables > limits_.tables && result_.exceeded == NestingScan::Exceeded::None)
                result_.exceeded = NestingScan::Exceeded::Tables;
        }
    }

    // Foreign elements are charged by the callers' node() and element() calls, not here.
    void pushForeign(const std::string& name, Space space, const Tag& token) {
        Open e{name, space, false};
        // Names arrive lowered, so foreignObject is matched as foreignobject.
        if (space == Space::Svg) e.htmlInside = name == "foreignobject" || name == "desc" || name == "title";
        if (space == Space::MathMl)
            e.htmlInside = name == "mi" || name == "mo" || name == "mn" || name == "ms" || name == "mtext" ||
                           (name == "annotation-xml" &&
                            (token.encoding == "text/html" || token.encoding == "application/xhtml+xml"));
        stack_.push_back(std::move(e));
    }

    // The nesting the parser may reach now: the open elements, the formatting elements it
    // may reopen, the html and body around everything and each table's implied body and row.
    int depthNow() const { return int(stack_.size()) + formatting_ + 2 * tables_ + 2; }

    // One more node of the tree (an element, a word, a space) below the open elements, or
    // `levels` nodes inside one another.
    void node(int levels = 1) {
        // With 3 open elements, 1 formatting entry and 1 table, depthNow is 3 + 1 + 2 + 2 = 8;
        // node(2) then records depth 10 and adds (10 + 16) × 2 = 52 work.
        const int depth = depthNow() + levels;
        result_.depth = std::max(result_.depth, depth);
        result_.work += (depth + kNodeShare) * levels;
        // Depth and work keep growing after a limit, but only the first limit passed is recorded.
        if (result_.exceeded != NestingScan::Exceeded::None) return;
        if (result_.depth > limits_.depth)
            result_.exceeded = NestingScan::Exceeded::Depth;
        else if (result_.tables > limits_.tables)
            result_.exceeded = NestingScan::Exceeded::Tables;
        else if (result_.work > limits_.work)
            result_.exceeded = NestingScan::Exceeded::Work;
    }

    // An entry of active_: a formatting element with its attribute count, or a marker with an
    // empty name.
    struct ActiveEntry {
        std::string name;
        bool marker = false;
        int attributes = 0;
    };

    std::string_view html_;
    // A copy, so the caller's limits need not outlive the Scanner.
    ScanLimits limits_;
    NestingScan result_;
    std::vector<Open> stack_;
    std::vector<ActiveEntry> active_;
    int tables_ = 0;
    int selects_ = 0;
    int formatting_ = 0;                                // entries of active_ that are not markers
    long long htmlAttributes_ = 0, bodyAttributes_ = 0; // merged from every <html> and <body> tag
    char rawKind_ = 0; // after a start tag: 'r' raw text, 's' script, 'p' plaintext
};

} // namespace

// A new Scanner for each call, so no state carries over between pages.
NestingScan scanNesting(std::string_view html, const ScanLimits& limits) {
    return Scanner(html, limits).run();
}

} // namespace plat::litehtml_pages
