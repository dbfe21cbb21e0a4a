#pragma once
// How deeply a page's elements nest, found before the HTML parser and litehtml see the
// page: both walk the element tree recursively (a deep enough page overflows the stack) and
// litehtml's style and layout passes cost the page's node count times its depth (each
// nested table doubles the layout). One pass over the bytes, no recursion, no tree.
//
// The tokenizer follows HTML's rules wherever a slip would hide tags from the count or
// invent end tags: comments, raw text (style, xmp, iframe, noembed, noframes), escapable
// raw text (title, textarea), scripts with their escaped sections, plaintext, CDATA in SVG
// and MathML, and quoted attribute values. The tree model closes an element only where
// the parser surely does (its end tag in scope, the implied ends of p, li, dd, dt, option,
// table parts and cells) and counts formatting elements (b, i, a, font...) twice, as
// the parser may reopen them after their parent closes. So the depth it gives is at
// least the depth of the tree the parser builds; far more only for odd markup.
#include <string_view>

namespace plat::litehtml_pages {

struct ScanLimits {
    int depth = 512;            // elements inside one another (with the implied html, body, tbody, tr)
    int tables = 8;             // tables inside one another
    long long work = 3'000'000; // the sum over every node (element, word, space) of its depth
                                // and a fixed share for the node itself, and over every tag
                                // that opens and closes nothing of its depth
};

struct NestingScan {
    enum class Exceeded { None, Depth, Tables, Work };
    Exceeded exceeded = Exceeded::None; // the first limit passed; the scan stops there
    int depth = 0;                      // the deepest nesting seen
    int tables = 0;                     // the deepest nesting of tables seen
    long long work = 0;
};

NestingScan scanNesting(std::string_view html, const ScanLimits& limits = {});

} // namespace plat::litehtml_pages
