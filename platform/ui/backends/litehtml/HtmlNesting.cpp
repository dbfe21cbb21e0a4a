#include "platform/ui/backends/litehtml/HtmlNesting.h"

#include "platform/ui/backends/litehtml/HtmlWhitespace.h"

#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace plat::litehtml_pages {

namespace {

// Memory for one parse, given out in blocks and dropped whole: gumbo never has to free
// its tree node by node (its clean-up recurses as deep as the tree).
class Arena {
  public:
    static void* allocate(void* self, size_t size) { return static_cast<Arena*>(self)->take(size); }
    static void release(void*, void*) {}

  private:
    static constexpr size_t kBlock = size_t(1) << 20;

    void* take(size_t size) {
        size = (size + 15) & ~size_t(15);
        if (size > kBlock / 4)
            return blocks_.emplace_back(new std::max_align_t[size / sizeof(std::max_align_t) + 1]).get();
        if (blocks_.empty() || used_ + size > kBlock) {
            current_ = blocks_.emplace_back(new std::max_align_t[kBlock / sizeof(std::max_align_t)]).get();
            used_ = 0;
        }
        void* at = reinterpret_cast<char*>(current_) + used_;
        used_ += size;
        return at;
    }

    std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
    std::max_align_t* current_ = nullptr;
    size_t used_ = 0;
};

// What one node costs litehtml beyond its depth, in the same units (measured: a page of
// short elements at depth 3 costs about what one at depth 20 costs per node, less half).
constexpr long long kNodeCost = 16;
// The levels of depth that cost litehtml as much as an element of its own (measured: an
// element below 500 others costs four times one near the top, as its inherited style is
// looked up through every ancestor).
constexpr int kDepthPerElement = 128;

// Elements laid out inline by default. litehtml gathers an inline element's boxes by walking
// its inline descendants again for every inline element around them, so hit tests and
// layout of inline elements inside one another cost the cube of that nesting: their
// nesting has a limit of its own.
bool isInline(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_LABEL:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_VAR:
        return true;
    default:
        return false;
    }
}

// litehtml makes a node of every space, every word and every CJK character.
long long textNodes(const char* text) {
    long long count = 0;
    bool inWord = false;
    for (const char* at = text; at && *at; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (isHtmlWhitespace(char(c)) || (c >= 0xE3 && c <= 0xE9)) {
            ++count;
            inWord = false;
        } else if (!inWord && (c & 0xC0) != 0x80) {
            ++count;
            inWord = true;
        }
    }
    return count;
}

const GumboVector* childrenOf(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return &node->v.element.children;
    return nullptr;
}

bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
        char c = text[at + k];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != word[k]) return false;
    }
    return true;
}

} // namespace

Nesting measureNesting(std::string_view html, const NestingLimits& limits) {
    Arena arena;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Arena::allocate;
    options.deallocator = &Arena::release;
    options.userdata = &arena;
    // Each parse error would keep a copy of the open elements, which nothing here reads.
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());

    Nesting result;
    struct Visit {
        const GumboNode* node;
        int depth, tables;
        int inlines; // inline elements around the node, itself included
    };
    std::vector<Visit> todo{{output->document, 0, 0, 0}};
    while (!todo.empty() && result.exceeded == Nesting::Exceeded::None) {
        const Visit visit = todo.back();
        todo.pop_back();
        const GumboNode* node = visit.node;
        int tables = visit.tables;
        int inlines = visit.inlines;
        if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_TABLE) ++tables;
        if (node->type == GUMBO_NODE_ELEMENT && isInline(node->v.element.tag)) ++inlines;
        long long nodes = 1;
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
            node->type == GUMBO_NODE_CDATA)
            nodes = textNodes(node->v.text.text);
        result.depth = std::max(result.depth, visit.depth);
        result.tables = std::max(result.tables, tables);
        result.inlines = std::max(result.inlines, inlines);
        // Inline elements inside one another cost the cube of their nesting (isInline): each
        // node below them pays the square, reopened formatting elements counted as they stand.
        result.work += nodes * (visit.depth + kNodeCost + (long long)inlines * inlines / 4);
        if (node->type == GUMBO_NODE_ELEMENT) {
            result.elements += 1 + visit.depth / kDepthPerElement;
            result.attributes += int(node->v.element.attributes.length);
        }
        if (result.depth > limits.depth || result.inlines > limits.inlines)
            result.exceeded = Nesting::Exceeded::Depth;
        else if (result.tables > limits.tables)
            result.exceeded = Nesting::Exceeded::Tables;
        else if (result.work > limits.work)
            result.exceeded = Nesting::Exceeded::Work;
        else if (result.elements > limits.elements)
            result.exceeded = Nesting::Exceeded::Elements;
        else if (result.attributes > limits.attributes)
            result.exceeded = Nesting::Exceeded::Attributes;
        if (const GumboVector* children = childrenOf(node)) {
            for (unsigned i = children->length; i-- > 0;)
                todo.push_back(
                    {static_cast<const GumboNode*>(children->data[i]), visit.depth + 1, tables, inlines});
        }
    }
    return result; // the arena takes gumbo's tree with it
}

std::string defuseMarkup(std::string_view html) {
    std::string out;
    out.reserve(html.size() + 64);
    for (size_t at = 0; at < html.size();) {
        const size_t next = html.find('<', at);
        if (next == std::string_view::npos) {
            out.append(html.substr(at));
            break;
        }
        out.append(html.substr(at, next - at));
        at = next;
        if (html.substr(at, 9) == "<![CDATA[") {
            out += "<!-[CDATA[";
            at += 9;
        } else if (startsWithNoCase(html, at, "<template")) {
            out += "<noframes";
            at += 9;
        } else if (startsWithNoCase(html, at, "</template")) {
            out += "</noframes";
            at += 10;
        } else if (startsWithNoCase(html, at, "<frameset")) {
            out += "<div";
            at += 9;
        } else if (startsWithNoCase(html, at, "</frameset")) {
            out += "</div";
            at += 10;
        } else {
            out += '<';
            at += 1;
        }
    }
    return out;
}

} // namespace plat::litehtml_pages
