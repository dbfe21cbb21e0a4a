#pragma once
// One source of the player's sound: the chorus read-out, a take's recording, a sound
// file or silence. The player keeps the position and asks for one buffer at a time.
//
// Threads: read on the thread that fills a buffer (the output queue's, or the starting
// thread while priming), never two at once; made and let go on the main thread while no
// buffer is being filled.
#include <cstdint>

class PlayerSource {
  public:
    virtual ~PlayerSource() = default;
    // Reads up to `packets` 16-bit mono samples from sample `position` into `samples`
    // (zeroed by the caller); returns the samples read, 0 once the source has run out.
    // Real-time: no allocation, no lock the main thread holds for long.
    virtual uint32_t read(int16_t* samples, int64_t position, uint32_t packets) = 0;
};
