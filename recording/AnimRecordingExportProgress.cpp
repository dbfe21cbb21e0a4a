/*
 * Maps a frame number to a bar value capped at 1 and posts it to the receiver on the main thread,
 * blocking until it is handled; the encoder's callback captures this object and reports through
 * the same path.
 */
#include "recording/AnimRecordingExportProgress.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>

void AnimRecordingExportProgress::updateProgress(int32_t frameNumber) const {
    const size_t frames = mFrames.imagePaths().size();
    if (frames == 0) return;
    const float p = std::min(float(frameNumber) / float(frames), 1.0f);
    const float value = std::min(mBase + p * mFactor, 1.0f);
    ConvertProgressReceiver* receiver = mReceiver;
    if (!receiver) return;
    plat::RunLoop::main().postAndWait([receiver, value] { receiver->updateConvertProgress(value); });
}

FFmpegProgressFunction AnimRecordingExportProgress::encoderProgress() const {
    return [this](int framesEncoded) { updateProgress(framesEncoded); };
}
