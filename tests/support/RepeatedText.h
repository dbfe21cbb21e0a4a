#pragma once
// Text made of one piece written many times, for pages and files whose size is the test,
// and pieces that several such tests and benchmarks write.
#include <string>

namespace testenv {

inline std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * size_t(times > 0 ? times : 0));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A table whose one cell spans 100000 columns (read as 1000): pages of it are at or over
// the limits of table grids.
inline constexpr char kTableOfColspan100000[] = "<table><tr><td colspan=100000>y</table>";

} // namespace testenv
