#pragma once
// How alike two runs of 16-bit samples are, for tests that look for where a sound they made
// comes back (played, recorded, encoded and decoded) and how faithfully.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testenv {

// The normalised cross-correlation of `length` samples of `a` from `aFrom` with as many of
// `b` from `bFrom`: 1 where one is the other scaled by a positive factor, 0 where either is
// silent or `length` is not positive. The sums are exact.
inline double normalisedCorrelation(const std::vector<int16_t>& a, long aFrom, const std::vector<int16_t>& b,
                                    long bFrom, long length) {
    int64_t ab = 0, aa = 0, bb = 0;
    for (long i = 0; i < length; ++i) {
        const int64_t x = a[size_t(aFrom + i)], y = b[size_t(bFrom + i)];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? double(ab) / std::sqrt(double(aa) * double(bb)) : 0;
}

} // namespace testenv
