#pragma once
// The microphone's gate: while the loudspeaker plays, input is dropped; after it stops,
// a few more buffers are dropped (the room's echo of the voice) before input counts
// again. The player writes it from its threads, the main screen from the main thread,
// and the input thread reads and updates it once per buffer. Mute flag and skip count
// live in one atomic word changed by compare-and-swap, so no writer's update is lost
// to another's.
#include <atomic>
#include <cstdint>

class InputGate {
  public:
    // The player starts: drop everything until it stops.
    void muteForPlayback() { state_.store(State{0, 1}); }
    // The player's queue stopped: drop buffersToSkip - 1 more buffers, then the next one
    // unmutes the microphone and is processed. The mute flag is left as it is.
    void skipAfterPlayback(int buffersToSkip = 3);
    // The main screen stops (true) or resumes (false) listening.
    void setInputMuted(bool muted);
    // The input thread, once per filled buffer: whether to process it.
    bool admitBuffer();

    bool inputMuted() const { return state_.load().muted != 0; }
    int buffersToSkip() const { return state_.load().buffersToSkip; }

  private:
    // Aligned to its size so that every compiler loads and stores it in one instruction
    // (clang otherwise calls the atomic library for a 4-byte-aligned pair).
    struct alignas(8) State {
        int32_t buffersToSkip;
        int32_t muted;
    };
    std::atomic<State> state_{State{0, 0}};
    static_assert(std::atomic<State>::is_always_lock_free, "the gate is used from audio threads");
};
