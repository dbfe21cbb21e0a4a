#pragma once
// Audio queues: the buffered input and output streams the audio engine works with.
//
// The client allocates a few buffers, enqueues them and gets each one handed back
// through its callback: an output buffer once it has been played (refill it and enqueue
// it again), an input buffer once it is full (use it and enqueue it again). Input is
// re-blocked: whatever block sizes the device delivers, every handed-back buffer holds
// as many frames as fit in it, at most kLargestInputBufferFrames.
//
// Threads: callbacks and the running-state listener run on the queue's thread: a thread
// of its own when the backend runs on real threads, the main run loop when the backend
// runs on the loop's clock (then every call must come from the loop thread). Calls may
// come from any thread, including from inside the queue's own callbacks.
//
// Running state:
// - start() reports "running" to the listener asynchronously, once the device has begun
//   (see AudioStreamClient::streamBegan; a device still waking up begins late); a paused queue stays
//   running and keeps its buffers, but an input queue drops the frames of a part-filled
//   buffer, so that every buffer holds one unbroken stretch of sound.
// - stop(true) stops at once: buffers still enqueued or not yet handed back go back to
//   the client without a callback. It returns after a callback in progress has finished
//   and after the listener has been told "stopped" -- unless it is called from inside
//   one of the queue's own callbacks; then the notice follows when that callback returns.
// - stop(false) stops once the enqueued buffers have played (output) or hands back the
//   part-filled buffer (input), then reports "stopped". A stopped queue holds no
//   buffers: enqueue them again before the next start. Requested before start(), it
//   waits for the start: a queue started with nothing to play reports "running" and then
//   "stopped", so a caller waiting for the stop is never left waiting.
// - dispose() waits for a callback in progress and guarantees no callback or listener
//   call afterwards; buffers die with the queue. The destructor disposes.
//
// Gives: 16-bit signed mono linear PCM at the device rate, start, pause, stop (at once or
// after draining), dispose, volume (output), the running-state listener, the stream
// format and largest packet size, and each input buffer's place on the device's
// timeline. Leaves out: other formats and codecs, scheduled start times, deferred
// disposal, packet descriptions, magic cookies, channel layouts, level metering, offline
// rendering and device selection.
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioStatus.h"
#include "platform/audio/CAStreamBasicDescription.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

inline constexpr uint32_t kLargestInputBufferFrames = 11025;

struct AudioQueueBuffer {
    void* audioData = nullptr;  // the buffer's memory, fixed for its lifetime
    uint32_t bytesCapacity = 0; // size of audioData
    uint32_t byteSize = 0;      // bytes of audio it holds (output: set before enqueueing)
    int64_t startFrame = 0;     // input: device-timeline frame of its first sample
    void* userData = nullptr;   // the client's

    int16_t* samples() const { return static_cast<int16_t*>(audioData); }
};

class AudioQueue {
  public:
    using OutputCallback = std::function<void(AudioQueue& queue, AudioQueueBuffer* buffer)>;
    // packets: frames the buffer holds (also in byteSize): all it can take, up to
    // kLargestInputBufferFrames, or fewer when stop(false) hands back a part-filled one.
    using InputCallback = std::function<void(AudioQueue& queue, AudioQueueBuffer* buffer, uint32_t packets)>;
    using RunningListener = std::function<void(AudioQueue& queue, bool running)>;

    // A queue on the installed backend. The format must be the device's: linear PCM,
    // 16-bit signed, mono, at kDeviceSampleRate ('fmt?' otherwise).
    static OSStatus newOutput(const CAStreamBasicDescription& format, OutputCallback callback,
                              std::unique_ptr<AudioQueue>& queue);
    static OSStatus newInput(const CAStreamBasicDescription& format, InputCallback callback,
                             std::unique_ptr<AudioQueue>& queue);
    ~AudioQueue();
    AudioQueue(const AudioQueue&) = delete;
    AudioQueue& operator=(const AudioQueue&) = delete;

    // A buffer of `bytes` bytes (at least one frame), owned by the queue.
    OSStatus allocateBuffer(uint32_t bytes, AudioQueueBuffer*& buffer);
    // Output: byteSize must be a whole, non-zero number of frames. Input: byteSize is
    // ignored and set when the buffer comes back.
    OSStatus enqueueBuffer(AudioQueueBuffer* buffer);

    OSStatus start();
    OSStatus pause();
    OSStatus stop(bool immediate);
    OSStatus dispose();

    // Output gain, 0..1 (default 1); stored but not applied on input.
    OSStatus setVolume(float volume);
    OSStatus getVolume(float& volume) const;

    // One listener; an empty function removes it.
    OSStatus setRunningListener(RunningListener listener);
    // The running state as last reported to the listener.
    OSStatus isRunning(bool& running) const;
    OSStatus getStreamDescription(CAStreamBasicDescription& format) const;
    OSStatus getMaximumOutputPacketSize(uint32_t& bytes) const;

    AudioDirection direction() const;
    // Input frames lost: delivered while no buffer was enqueued, or part of a buffer when
    // the queue paused.
    uint64_t droppedInputFrames() const;

    class Core;

  private:
    explicit AudioQueue(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    static OSStatus create(AudioDirection direction, const CAStreamBasicDescription& format,
                           OutputCallback output, InputCallback input, std::unique_ptr<AudioQueue>& queue);

    std::shared_ptr<Core> core_;
};

} // namespace plat
