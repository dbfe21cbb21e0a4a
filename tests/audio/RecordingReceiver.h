#pragma once
// A talk-level receiver that keeps a copy of every hand-over, for the tests.
#include "audio/fft/TalkLevelReceiver.h"

#include <algorithm>
#include <mutex>
#include <vector>

class RecordingReceiver : public TalkLevelReceiver {
  public:
    struct Call {
        std::vector<int> levels;
        int chunksToRepeatAtEnd;
    };

    void setAudioChunks(const int* levels, int count, int chunksToRepeatAtEnd) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({std::vector<int>(levels, levels + std::max(count, 0)), chunksToRepeatAtEnd});
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};
