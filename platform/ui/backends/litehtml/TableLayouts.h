#pragma once
// How often litehtml (0.6) lays out what lies inside tables: a table lays its content out
// three times over (for its least, its most and its final widths), so what lies inside n
// tables is laid out 3^n times. One model for every measure of tables' cost.
#include <algorithm>

namespace plat::litehtml_pages {

// How often what lies inside a table is laid out, when what lies around the table is laid
// out `around` times; past `most` it stays just past it, so that it never overflows.
constexpr long long layoutsInsideTable(long long around, long long most) {
    return std::min(around * 3, most + 1);
}

} // namespace plat::litehtml_pages
