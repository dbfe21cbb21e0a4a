#include "audio/fft/InputGate.h"

void InputGate::skipAfterPlayback(int buffersToSkip) {
    State current = state_.load();
    while (!state_.compare_exchange_weak(current, State{buffersToSkip, current.muted})) {
    }
}

void InputGate::setInputMuted(bool muted) {
    State current = state_.load();
    while (!state_.compare_exchange_weak(current, State{current.buffersToSkip, muted ? 1 : 0})) {
    }
}

bool InputGate::admitBuffer() {
    State current = state_.load();
    while (current.buffersToSkip > 0) {
        State next{current.buffersToSkip - 1, current.muted};
        if (next.buffersToSkip == 0) next.muted = 0;
        if (state_.compare_exchange_weak(current, next)) return next.muted == 0;
    }
    return current.muted == 0;
}
