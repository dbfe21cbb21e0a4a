#pragma once
// A small seeded generator (SplitMix64) with its own float conversion, so the art and
// sounds come out bit for bit the same on every build (std distributions may differ).
#include <cstdint>

namespace resgen {

class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Uniform in [-1, 1).
    double signedUnit() { return 2.0 * unit() - 1.0; }
    int below(int n) { return int(next() % uint64_t(n)); }

  private:
    uint64_t state_;
};

} // namespace resgen
