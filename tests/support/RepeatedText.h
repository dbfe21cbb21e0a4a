#pragma once
// Text made of one piece written many times, for pages and files whose size is the test.
#include <string>

namespace testenv {

inline std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * size_t(times > 0 ? times : 0));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace testenv
