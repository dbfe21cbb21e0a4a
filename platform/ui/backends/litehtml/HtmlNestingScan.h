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
//
// It also counts what the parser pays for attributes, which it keeps in plain lists: each
// new attribute of a tag is checked against every earlier one, the attributes of repeated
// <html> and <body> tags are merged into one element's, and a new formatting element is
// compared, attribute by attribute, with each open one of its name. The page is parsed
// twice (the exact measure and litehtml), so that quadratic cost is bounded here.
#include <string_view>

namespace plat::litehtml_pages {

struct ScanLimits {
    int depth = 512;             // elements inside one another (with the implied html, body, tbody, tr)
    int tables = 8;              // tables inside one another
    long long work = 3'000'000;  // the sum over every node (element, word, space) of its depth
                                 // and a fixed share for the node itself, and over every tag
                                 // that opens and closes nothing of its depth
    int elements = 24'000;       // elements in the page, each a tag that makes one
    int elementAttributes = 256; // attributes of one element (the merged ones of html and body)
    int attributes = 65'536;     // attributes in the page
    long long attributeChecks = 4'000'000; // attributes the parser compares with one another
};

struct NestingScan {
    enum class Exceeded { None, Depth, Tables, Work, Elements, ElementAttributes, Attributes };
    Exceeded exceeded = Exceeded::None; // the first limit passed; the scan stops there
    int depth = 0;                      // the deepest nesting seen
    int tables = 0;                     // the deepest nesting of tables seen
    long long work = 0;
    int elements = 0;
    int attributes = 0;
    long long attributeChecks = 0;
};

NestingScan scanNesting(std::string_view html, const ScanLimits& limits = {});

} // namespace plat::litehtml_pages
