/*
 * Converts seconds into sample indices and keeps the take's start and end wall times, and the
 * recording time is derived from their difference. A listening span is removed by moving the start
 * later, and a seek forward moves it earlier.
 */
#include "recording/AnimRecordingClock.h"

#include "platform/foundation/Clock.h"

#include <cmath>

int32_t AnimRecordingClock::sampleIndex(double seconds) {
    // Truncation goes toward zero; for example, 1.5 s gives 16537.5, which becomes 16537.
    const double samples = seconds * kSampleRate;
    if (std::isnan(samples)) return 0;
    // Values that would not fit in int32 saturate to its limits instead of overflowing.
    if (samples <= -2147483648.0) return INT32_MIN;
    if (samples >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(samples);
}

void AnimRecordingClock::start(double now) {
    mStartTime = now;
    mStartListeningTime = now;
    mStartListeningAudioFrame = -1;
    mDidStartToListen = false;
    mEndTime = 0.0;
}

double AnimRecordingClock::recordingTime() const {
    const double end = mEndTime.load();
    // An end of 0 means the clock is still running, so the current time is used.
    return (end != 0.0 ? end : plat::now()) - mStartTime.load();
}

double AnimRecordingClock::recordingTimeToTimeStamp(double wallClockSeconds) const {
    return wallClockSeconds - mStartTime.load();
}

void AnimRecordingClock::seekOneFrameForward() {
    // Moving the start 0.1 s earlier makes recordingTime read 0.1 s more.
    mStartTime = mStartTime - 0.1;
}

void AnimRecordingClock::openListeningSpan(double now) {
    mDidStartToListen = true;
    mStartListeningTime = now;
    // The index is measured from the take's start, not from the epoch of the program's clock.
    mStartListeningAudioFrame = sampleIndex(mStartListeningTime - mStartTime);
}

void AnimRecordingClock::closeListeningSpan() {
    mDidStartToListen = false;
    // Only a positive length shifts the start, so an empty span changes nothing.
    if (const double listened = listeningTime(); listened > 0) mStartTime = mStartTime + listened;
}

double AnimRecordingClock::listeningTime() const {
    const double end = mEndTime.load();
    return (end != 0.0 ? end : plat::now()) - mStartListeningTime;
}
