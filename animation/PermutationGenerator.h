// Hands out the elements of a list one after another in a shuffled order, wrapping around
// without shuffling again.
#pragma once

#include "platform/foundation/Random.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

template <typename T> class PermutationGenerator {
  public:
    // A generator over the one-element list holding T{} (the number 0 for numbers).
    PermutationGenerator() : array_{T{}} {}
    explicit PermutationGenerator(std::vector<T> elements)
        : PermutationGenerator(std::move(elements), true, false) {}
    // shuffle: repermutate() once; randomStart: begin at a random position.
    PermutationGenerator(std::vector<T> elements, bool shuffle, bool randomStart)
        : array_(std::move(elements)) {
        if (shuffle) repermutate();
        if (randomStart && !array_.empty()) lastIndex_ = int32_t(plat::random32() % array_.size());
    }

    // The element at the current position, then the position moves on. Nothing for an
    // empty list: a choice among nothing picks nothing.
    std::optional<T> nextObject() {
        if (array_.empty()) return std::nullopt;
        T element = array_[size_t(lastIndex_)];
        lastIndex_ = int32_t((size_t(lastIndex_) + 1) % array_.size());
        return element;
    }

    std::optional<T> currentObject() const {
        if (array_.empty()) return std::nullopt;
        return array_[size_t(lastIndex_)];
    }

    bool containsObject(const T& element) const {
        return std::find(array_.begin(), array_.end(), element) != array_.end();
    }

    // For n elements, 2n times: draw two positions and swap their elements when they differ.
    void repermutate() {
        const size_t n = array_.size();
        if (n == 0) return;
        for (size_t round = 0; round < 2 * n; ++round) {
            size_t first = plat::random32() % n;
            size_t second = plat::random32() % n;
            if (first != second) std::swap(array_[first], array_[second]);
        }
    }

    const std::vector<T>& elements() const { return array_; }

  private:
    int32_t lastIndex_ = 0;
    std::vector<T> array_;
};
