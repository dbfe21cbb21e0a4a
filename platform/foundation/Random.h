#pragma once
// The one source of randomness: random32() gives a uniformly distributed 32-bit
// unsigned value. A choice among n takes random32() % n.
//
// Gives: the operating system's arc4random (default), a seeded generator (splitmix64)
// for reproducible runs and a scripted source for tests, one installed for the whole
// program. Draw order is the caller's business: never make two draws in one
// expression. Leaves out: ranges and floating-point draws, removing the slight bias of
// % n when n does not divide 2^32.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual uint32_t next() = 0;
};

// arc4random from the C library.
class SystemRandomSource final : public RandomSource {
  public:
    uint32_t next() override;
};

// Deterministic generator (splitmix64) for reproducible runs.
class SeededRandomSource final : public RandomSource {
  public:
    explicit SeededRandomSource(uint64_t seed) : state_(seed) {}
    uint32_t next() override;

  private:
    uint64_t state_;
};

// Hands out the given values in order. Running out calls the failure handler
// (which by default throws std::logic_error) and then yields 0.
class ScriptedRandomSource final : public RandomSource {
  public:
    using FailureHandler = std::function<void(const std::string&)>;
    explicit ScriptedRandomSource(std::vector<uint32_t> values, FailureHandler onFailure = {});
    uint32_t next() override;
    void append(std::vector<uint32_t> values);
    size_t remaining() const { return values_.size() - position_; }

  private:
    std::vector<uint32_t> values_;
    size_t position_ = 0;
    FailureHandler onFailure_;
};

uint32_t random32();
// Installs `source` (not owned); nullptr restores the system source.
void installRandomSource(RandomSource* source);

} // namespace plat
