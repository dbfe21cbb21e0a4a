#pragma once
// Where the loudspeaker's sound goes while it plays: the take implements this, and the
// program installs it once at start-up. With none installed, what plays is not kept (the
// state until then, and in tests that do not care). A queue of a take's own recording
// plays it back through the same interface.
//
// Threads: the player calls clearAudioBufferFromRecordingTime on the thread that starts
// a queue, before it fills the first buffers; addAudio on the thread that fills a buffer
// (the output queue's, or the starting thread while priming), with none of the player's
// own locks held but the one that keeps buffers in order; readAudioFromBuffer on the
// output queue's thread, only while the recording has ended.
#include <cstdint>

class PlayedAudioRecorder {
  public:
    // A queue starts: the recording moves its audio position to its clock (`force`: even
    // when it is not recording).
    virtual void clearAudioBufferFromRecordingTime(bool force) = 0;
    // A buffer about to be played; returns the samples kept.
    virtual int32_t addAudio(const int16_t* samples, int32_t numOfFrames) = 0;
    // Playing the recording back: copies up to `numOfFrames` samples from `startIndex`;
    // 0 at or past its end.
    virtual uint32_t readAudioFromBuffer(int16_t* destination, uint32_t startIndex,
                                         uint32_t numOfFrames) const = 0;

    // nullptr uninstalls; the recorder is not owned and must outlive every player's use.
    static void install(PlayedAudioRecorder* recorder);
    static PlayedAudioRecorder* installed();

  protected:
    virtual ~PlayedAudioRecorder() = default;
};
