#pragma once
// The steps of a spinning wheel whose bright spoke goes round once a second, on the
// program's clock: which spoke is bright at a time, and when it next moves on. Shared by
// the activity indicator and the status bar's network activity spinner.
#include <cmath>

namespace plat {

// The bright one of `spokes` spokes at `seconds`. The turn is taken before the conversion:
// a clock's seconds since 2001 times the spokes do not fit an int.
inline int brightSpoke(double seconds, int spokes) {
    return int(std::fmod(std::floor(seconds * spokes), double(spokes)) + spokes) % spokes;
}

// When the bright spoke next moves on after `seconds`.
inline double nextSpokeStep(double seconds, int spokes) {
    return (std::floor(seconds * spokes) + 1.0) / spokes;
}

} // namespace plat
