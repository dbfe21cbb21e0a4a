#pragma once
// The take's clock and its listening spans. The clock reads (end time, or now while it
// runs) - start time, in seconds of the program's clock; a listening span is cut out of it
// by moving the start later by the span's length, and the buffered reply jumps it ahead by
// moving the start earlier. A second on the clock is 11025 samples of the take's sound.
//
// Threads: the main thread starts, freezes and moves the clock and opens and closes spans;
// any thread reads the clock (its start and end are atomics). The spans are the main
// thread's alone. Whether a take records is the take's to decide: the clock answers every
// call.
#include <atomic>
#include <cstdint>

class AnimRecordingClock {
  public:
    static constexpr int32_t kSampleRate = 11025;

    // (int)(seconds x 11025), the fraction dropped; saturates instead of overflowing.
    static int32_t sampleIndex(double seconds);

    // Starts at `now`, running, with no span open or marked.
    void start(double now);
    // Freezes it at `now`; reads the same from then on.
    void freeze(double now) { mEndTime = now; }
    // Runs again (from the same start).
    void clearEnd() { mEndTime = 0.0; }
    bool isEndTimeSet() const { return mEndTime.load() != 0.0; }

    double startTime() const { return mStartTime.load(); }
    void setStartTime(double wallClockSeconds) { mStartTime = wallClockSeconds; }
    double recordingTime() const;
    double recordingTimeToTimeStamp(double wallClockSeconds) const;
    void seekOneFrameForward(); // 0.1 s ahead

    // Listening spans.
    void openListeningSpan(double now);
    // Closes the open span and cuts it out: the clock reads again what it read when the
    // span opened.
    void closeListeningSpan();
    // Closes it without cutting it.
    void cancelListeningSpan() { mDidStartToListen = false; }
    bool isListeningSpanOpen() const { return mDidStartToListen; }
    double listeningTime() const;
    // The sample index of the last span's start on the clock; -1 when no span was opened
    // since the start.
    int32_t startListeningAudioFrame() const { return mStartListeningAudioFrame; }

  private:
    std::atomic<double> mEndTime{0.0};
    std::atomic<double> mStartTime{0.0};
    double mStartListeningTime = 0.0;
    int32_t mStartListeningAudioFrame = -1;
    bool mDidStartToListen = false;
};
