/*
 * Routes every draw through one program-wide pointer: random32 calls next() on whatever source
 * installRandomSource last stored, or on a static arc4random source after nullptr. The seeded
 * source advances its 64-bit state by a fixed step per draw and mixes it down to 32 bits.
 */
#include "platform/foundation/Random.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace plat {

uint32_t SystemRandomSource::next() {
    return arc4random();
}

uint32_t SeededRandomSource::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

ScriptedRandomSource::ScriptedRandomSource(std::vector<uint32_t> values, FailureHandler onFailure)
    : values_(std::move(values)), onFailure_(std::move(onFailure)) {}

uint32_t ScriptedRandomSource::next() {
    if (position_ < values_.size()) return values_[position_++];
    const std::string message =
        "scripted random source ran out after " + std::to_string(values_.size()) + " values";
    if (onFailure_) {
        onFailure_(message);
        // A handler that returns leaves position_ at the end, so every later draw reports again
        // and yields 0.
        return 0;
    }
    throw std::logic_error(message);
}

void ScriptedRandomSource::append(std::vector<uint32_t> values) {
    values_.insert(values_.end(), values.begin(), values.end());
}

namespace {
SystemRandomSource gSystemSource;
std::atomic<RandomSource*> gSource{&gSystemSource};
} // namespace

uint32_t random32() {
    return gSource.load(std::memory_order_acquire)->next();
}

void installRandomSource(RandomSource* source) {
    gSource.store(source ? source : &gSystemSource, std::memory_order_release);
}

} // namespace plat
