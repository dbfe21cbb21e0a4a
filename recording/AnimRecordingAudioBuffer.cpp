/*
 * Keeps the take's sound in one of two zeroed sample arrays that are allocated once. append copies
 * played samples in at the atomic position under the recursive lock, and read copies them back
 * without taking the lock. Between takes, the first append made while not recording stamps the
 * wall time. startTake uses that time to move only the still-current tail of the collected sound
 * into the spare array, then swaps the two arrays. clearSpare has to run between starts so the
 * next take begins on a zeroed array. moveTo calls setPosition while it already holds the lock,
 * which the recursive mutex allows.
 */
#include "recording/AnimRecordingAudioBuffer.h"

#include "audio/fft/SoundProcessing.h"
#include "recording/AnimRecordingClock.h"

#include "platform/foundation/Clock.h"

#include <algorithm>
#include <cstring>

namespace {

using HeldSound = std::lock_guard<std::recursive_mutex>;

// Zeroed.
std::unique_ptr<int16_t[]> newTakeSoundBuffer() {
    // make_unique for an array value-initializes it, so every sample starts at 0.
    return std::make_unique<int16_t[]>(AnimRecordingAudioBuffer::kCapacity);
}

} // namespace

AnimRecordingAudioBuffer::AnimRecordingAudioBuffer()
    : mBuffers{newTakeSoundBuffer(), newTakeSoundBuffer()}, mBuffer(mBuffers[0].get()),
      mSpare(mBuffers[1].get()) {}

int32_t AnimRecordingAudioBuffer::append(const int16_t* samples, int32_t count, bool recording) {
    HeldSound held(mLock);
    // The time is stamped before the room is checked, so an append that stores nothing still marks
    // the collected sound as begun.
    if (!recording && !mDidAddSoundWhileNotRecording) {
        mDidAddSoundWhileNotRecording = true;
        mPreRecSoundStartTime = plat::now(); // the moment the current sound began
    }
    const int32_t position = mPosition;
    // Stores only what fits. For example, at position 584300 a count of 100 stores 25, while a
    // negative count or a full buffer stores 0.
    const int32_t stored = std::max(0, std::min(kCapacity - position, count));
    if (stored == 0 || samples == nullptr) return 0;
    std::memcpy(mBuffer.load() + position, samples, sizeof(int16_t) * stored);
    // The position moves only after the copy, so a lock-free read never reaches samples that are
    // not yet written.
    mPosition = position + stored;
    return stored;
}

uint32_t AnimRecordingAudioBuffer::read(int16_t* destination, uint32_t startIndex, uint32_t count) const {
    // No lock is taken, and a negative position counts as an empty buffer.
    const auto length = static_cast<uint32_t>(std::max(0, mPosition.load()));
    if (startIndex >= length || destination == nullptr) return 0;
    // For example, with length 1000, start 900 and count 500, this copies 100 samples.
    const uint32_t copied = std::min(count, length - startIndex);
    std::memcpy(destination, mBuffer.load() + startIndex, sizeof(int16_t) * copied);
    return copied;
}

void AnimRecordingAudioBuffer::setPosition(int32_t index) {
    HeldSound held(mLock);
    mPosition = std::clamp(index, 0, kCapacity);
}

void AnimRecordingAudioBuffer::moveTo(int32_t index) {
    HeldSound held(mLock);
    // Only a backward move clears anything. Going from 5000 to 3000 zeroes samples 3000 to 4999,
    // while a forward move gives zero() an empty range.
    const int32_t old = mPosition;
    setPosition(index);
    zero(mPosition, old);
}

void AnimRecordingAudioBuffer::restartCollecting() {
    HeldSound held(mLock);
    // The old samples are not cleared; later appends from 0 write over them.
    mPosition = 0;
    mDidAddSoundWhileNotRecording = false;
}

void AnimRecordingAudioBuffer::startTake(double now, bool keepAllCollected) {
    HeldSound held(mLock);
    // What played before the take began is dropped; the rest (already queued) stays at
    // the take's start.
    int32_t keepFrom = 0, keep = 0;
    if (mDidAddSoundWhileNotRecording) {
        const int32_t collected = mPosition;
        if (keepAllCollected) {
            keep = collected;
        } else if (const double gap = now - mPreRecSoundStartTime; gap > 0) {
            const int32_t drop = AnimRecordingClock::sampleIndex(gap);
            // When less was collected than the gap covers, keep stays 0 and the take starts empty.
            if (collected >= drop) {
                keepFrom = drop;
                keep = collected - drop;
            }
        }
        mDidAddSoundWhileNotRecording = false;
    }
    int16_t* const old = mBuffer.load();
    // Samples past `keep` in the spare are the zeros left by clearSpare.
    if (keep > 0) std::memcpy(mSpare, old + keepFrom, sizeof(int16_t) * keep);
    mBuffer = mSpare;
    mSpare = old;
    mPosition = keep;
}

void AnimRecordingAudioBuffer::clearSpare() {
    // Nothing writes or reads the spare: the lock is not needed, and not held for 1.17 MB.
    std::memset(mSpare, 0, sizeof(int16_t) * kCapacity);
}

int32_t AnimRecordingAudioBuffer::copyVoiceAt(int32_t index, const SoundProcessing& processing) {
    // The range is checked before the lock, so an index outside the buffer never waits on the
    // audio thread.
    if (index < 0 || index >= kCapacity) return 0;
    HeldSound held(mLock);
    // The processing is given the room from `index` to the end; mPosition is not touched.
    return processing.CopyBuffer(mBuffer.load() + index, kCapacity - index);
}

void AnimRecordingAudioBuffer::zero(int32_t from, int32_t to) {
    // Both ends are clamped, so a reversed or out-of-range span zeroes nothing beyond the buffer.
    from = std::clamp(from, 0, kCapacity);
    to = std::clamp(to, 0, kCapacity);
    if (to > from) std::memset(mBuffer.load() + from, 0, sizeof(int16_t) * (to - from));
}
