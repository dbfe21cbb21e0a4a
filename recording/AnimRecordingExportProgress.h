#pragma once
// The video export's progress: a frame number of the take's frame list mapped to 0..1 as
// base + (frame / frames) x factor, at most 1, and reported to the receiver on the main
// thread, the export waiting until it has been handled. The export prepares the frames
// over one part of the range and the video encoder reports over the rest, through a
// function bound to this object, so its reports reach the take being exported.
//
// Threads: the export's thread sets and reports (the encoder reports from it as well).
#include "recording/AnimRecordingFrameList.h"
#include "recording/ConvertProgressReceiver.h"

#include "platform/media/FFmpegDriver.h"

#include <cstdint>

class AnimRecordingExportProgress {
  public:
    explicit AnimRecordingExportProgress(const AnimRecordingFrameList& frames) : mFrames(frames) {}

    float progressBarBase() const { return mBase; }
    void setProgressBarBase(float base) { mBase = base; }
    float progressBarCurrentFactor() const { return mFactor; }
    void setProgressBarCurrentFactor(float factor) { mFactor = factor; }
    // Not owned; nullptr reports nothing.
    ConvertProgressReceiver* delegate() const { return mReceiver; }
    void setDelegate(ConvertProgressReceiver* receiver) { mReceiver = receiver; }

    // Reports frame `frameNumber`; nothing when the frame list is empty.
    void updateProgress(int32_t frameNumber) const;
    // What the video encoder is given: reports the frames it has encoded.
    FFmpegProgressFunction encoderProgress() const;

  private:
    const AnimRecordingFrameList& mFrames;
    float mBase = 0.0f;
    float mFactor = 1.0f;
    ConvertProgressReceiver* mReceiver = nullptr;
};
