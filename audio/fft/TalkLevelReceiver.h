#pragma once
// Receiver of an utterance's talk levels (the group talk animation). Levels arrive on
// the microphone's thread at the end of an utterance, while that thread holds
// talkLevelsMutex() for the whole of the buffer it is processing.
#include <mutex>

class TalkLevelReceiver {
  public:
    virtual ~TalkLevelReceiver() = default;
    // levels[i] is the loudness (0..31, shifted left by 10) of processed samples
    // [1102 i, 1102 (i + 1)). The array stays the sender's: copy what you keep during
    // the call. count may be zero or negative for a very short utterance (no levels).
    virtual void setAudioChunks(const int* levels, int count, int chunksToRepeatAtEnd) = 0;

    // Recursive, so that code already holding it may hand levels over again.
    std::recursive_mutex& talkLevelsMutex() { return talkLevelsMutex_; }

  private:
    std::recursive_mutex talkLevelsMutex_;
};
