#pragma once
// How deeply a page's elements nest, measured before litehtml sees the page: litehtml
// builds, styles, lays out and draws its element tree recursively (a deep enough page
// overflows the stack), its style and layout passes cost the page's node count times its
// depth, inline elements inside one another cost the cube of their nesting, and each table
// inside a table doubles the layout time.
//
// The measure is exact: the page goes through the same HTML parser litehtml uses (gumbo,
// whose tree building keeps its own stack, no recursion), into memory of our own that is
// dropped whole (gumbo's own clean-up recurses), and the tree is walked with a list, not
// by recursion. A tokenizer-level estimate cannot bound the parser's tree: reopened
// formatting elements, foster parenting and adopted elements make short repeated
// patterns nest hundreds of times deeper than their tags suggest.
#include <string>
#include <string_view>

namespace plat::litehtml_pages {

struct NestingLimits {
    int depth = 512;            // nodes inside one another, the document's html element at 1
    int tables = 8;             // tables inside one another
    int inlines = 128;          // inline elements (b, span, a, ...) inside one another
    long long work = 3'000'000; // the sum over every node (elements, words, spaces) of its depth,
                                // a fixed share for the node itself and a quarter of the square
                                // of the inline elements around it
    int elements = 12'000;      // elements in the tree, reopened formatting elements included,
                                // each counted once more for every 128 levels it lies deep: each
                                // costs litehtml a few kilobytes and tens of microseconds
    int attributes = 65'536;    // attributes in the tree (a reopened element copies its own)
};

struct Nesting {
    enum class Exceeded { None, Depth, Tables, Work, Elements, Attributes };
    Exceeded exceeded = Exceeded::None; // the first limit passed (Depth for either nesting);
                                        // the walk stops there
    int depth = 0;
    int inlines = 0;
    int tables = 0;
    long long work = 0;
    int elements = 0;
    int attributes = 0;
};

Nesting measureNesting(std::string_view html, const NestingLimits& limits = {});

// The markup with the constructs that make Debian's gumbo (0.10.1) fail an assertion and
// abort the program (CDATA sections, which gumbo mistakes in HTML integration points inside
// tables, and <template>, whose contents it mixes up with tables and SVG) turned into
// harmless ones: a CDATA opener into a comment opener gumbo ends at the next '>', a
// template into an element that shows nothing. Every page goes through this first.
std::string defuseMarkup(std::string_view html);

} // namespace plat::litehtml_pages
