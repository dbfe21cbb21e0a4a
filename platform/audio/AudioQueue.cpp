#include "platform/audio/AudioQueue.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

namespace {

bool isDeviceFormat(const CAStreamBasicDescription& format) {
    return format.isLinearPCM16() && format.mChannelsPerFrame == 1 && format.mSampleRate == kDeviceSampleRate;
}

// Idle: not started, or stopped. Paused: the device is stopped but the queue counts as
// running.
enum class State { Idle, Running, Paused };

struct Slot {
    enum class Place { Client, Enqueued, Pending };
    AudioQueueBuffer buffer;
    std::unique_ptr<uint8_t[]> storage;
    Place place = Place::Client;
    uint32_t frames = 0; // output: frames played so far; input: frames filled so far
};

// What the queue's thread delivers, in order.
struct Event {
    enum class Kind { BufferDone, Running, Drained, Marker };
    Kind kind;
    Slot* slot = nullptr;
    uint32_t packets = 0;
    bool running = false;
    uint64_t generation = 0;
    uint64_t sequence = 0;
};

} // namespace

// The queue's state, shared by the client's handle, the device's thread and the queue's
// own thread (or the run-loop events that stand in for it). Two locks: `control_`
// serialises the operations that start or stop the device stream, `mutex_` guards the
// buffers and events and is only ever held briefly (never while calling out).
class AudioQueue::Core final : public AudioStreamClient, public std::enable_shared_from_this<Core> {
  public:
    Core(AudioDirection direction, const CAStreamBasicDescription& format, OutputCallback output,
         InputCallback input)
        : direction_(direction), format_(format), output_(std::move(output)), input_(std::move(input)) {}

    OSStatus open(AudioBackend& backend, AudioQueue* handle);

    OSStatus allocateBuffer(uint32_t bytes, AudioQueueBuffer*& buffer);
    OSStatus enqueueBuffer(AudioQueueBuffer* buffer);
    OSStatus start();
    OSStatus pause();
    OSStatus stop(bool immediate);
    OSStatus dispose();
    OSStatus setVolume(float volume);
    OSStatus getVolume(float& volume) const;
    OSStatus setRunningListener(RunningListener listener);
    OSStatus isRunning(bool& running) const;

    AudioDirection direction() const { return direction_; }
    const CAStreamBasicDescription& format() const { return format_; }
    uint64_t droppedInputFrames() const {
        std::lock_guard lock(mutex_);
        return dropped_;
    }
    bool disposed() const { return disposed_.load(); }

    void renderOutput(int16_t* samples, uint32_t frames) override;
    void captureInput(const int16_t* samples, uint32_t frames, int64_t deviceFrame) override;
    void streamBegan() override;

  private:
    Slot* findSlot(const AudioQueueBuffer* buffer) const;
    uint64_t push(Event event);
    uint64_t pushControl(Event event);
    void handBackPartInput();
    void returnEnqueuedBuffers();
    void becomeIdle();
    void beginDrainIfEmpty();
    void wake();
    void deliverPending(std::unique_lock<std::mutex>& lock);
    void deliverFromLoop();
    void threadMain();
    void finishDrain(uint64_t generation);
    void waitForDelivery(uint64_t sequence);
    bool onQueueThread() const;

    const AudioDirection direction_;
    const CAStreamBasicDescription format_;
    const OutputCallback output_;
    const InputCallback input_;
    AudioQueue* handle_ = nullptr;

    std::mutex control_;
    std::unique_ptr<AudioDeviceStream> stream_; // guarded by control_
    AudioBackend* backend_ = nullptr;           // outlives the queue

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<Slot*> enqueued_; // capacity kept >= slots_.size(): no allocation on the device thread
    std::vector<Event> events_;   // capacity kept >= pending control events + slots_.size()
    State state_ = State::Idle;
    bool stopPending_ = false;
    bool drainDone_ = false;
    uint64_t generation_ = 0; // bumped whenever a pending drain becomes stale
    bool queuedRunning_ = false;
    bool reportedRunning_ = false;
    bool holdDelivery_ = false; // while the device starts, so "running" comes first
    bool starting_ = false;     // inside the device stream's start()
    bool begun_ = false;        // the device began what the last start asked
    float volume_ = 1.0f;
    uint64_t nextSequence_ = 1;
    uint64_t deliveredSequence_ = 0;
    uint64_t dropped_ = 0;
    std::shared_ptr<RunningListener> listener_;
    std::atomic<bool> disposed_{false};

    // Delivery on the main run loop...
    RunLoop* loop_ = nullptr;
    bool deliveryScheduled_ = false;
    int deliveringDepth_ = 0;
    // ...or on a thread of the queue's own.
    std::thread thread_;
    std::thread::id threadId_;
    bool exit_ = false;
    std::condition_variable wakeUp_;
    std::condition_variable delivered_;
};

OSStatus AudioQueue::Core::open(AudioBackend& backend, AudioQueue* handle) {
    handle_ = handle;
    backend_ = &backend;
    const OSStatus status = backend.openStream(direction_, *this, stream_);
    if (status != kAudioNoError) return status;
    if (!stream_) return kAudioQueueCannotStartError;
    if (backend.deliversOnMainRunLoop()) {
        loop_ = &RunLoop::main();
    } else {
        thread_ = std::thread([self = shared_from_this()] { self->threadMain(); });
        threadId_ = thread_.get_id();
    }
    return kAudioNoError;
}

Slot* AudioQueue::Core::findSlot(const AudioQueueBuffer* buffer) const {
    for (const auto& slot : slots_)
        if (&slot->buffer == buffer) return slot.get();
    return nullptr;
}

uint64_t AudioQueue::Core::push(Event event) {
    event.sequence = nextSequence_++;
    events_.push_back(event);
    return event.sequence;
}

// Events pushed by control calls make room first, so that the device thread's pushes
// (at most one per buffer) never allocate.
uint64_t AudioQueue::Core::pushControl(Event event) {
    events_.reserve(events_.size() + slots_.size() + 4);
    return push(event);
}

void AudioQueue::Core::handBackPartInput() {
    if (enqueued_.empty() || enqueued_.front()->frames == 0) return;
    Slot* slot = enqueued_.front();
    enqueued_.erase(enqueued_.begin());
    slot->buffer.byteSize = slot->frames * 2;
    slot->place = Slot::Place::Pending;
    push({Event::Kind::BufferDone, slot, slot->frames});
}

// A stopped queue holds no buffers: they are all the client's again.
void AudioQueue::Core::returnEnqueuedBuffers() {
    for (Slot* slot : enqueued_) {
        slot->place = Slot::Place::Client;
        slot->frames = 0;
    }
    enqueued_.clear();
}

// Stopped: no buffers held, no stop pending, and "stopped" reported if "running" was.
void AudioQueue::Core::becomeIdle() {
    returnEnqueuedBuffers();
    state_ = State::Idle;
    stopPending_ = false;
    drainDone_ = false;
    ++generation_;
    if (queuedRunning_) {
        queuedRunning_ = false;
        pushControl({Event::Kind::Running, nullptr, 0, false});
    }
}

// With a stop pending: input stops at once (after handing back what it holds), output
// once nothing is left to play.
void AudioQueue::Core::beginDrainIfEmpty() {
    if (!stopPending_ || drainDone_) return;
    if (direction_ == AudioDirection::Input) {
        handBackPartInput();
    } else if (!enqueued_.empty()) {
        return;
    }
    drainDone_ = true;
    push({Event::Kind::Drained, nullptr, 0, false, generation_});
}

// Called with mutex_ held.
void AudioQueue::Core::wake() {
    if (!loop_) {
        wakeUp_.notify_one();
        return;
    }
    if (deliveryScheduled_) return;
    deliveryScheduled_ = true;
    loop_->scheduleAt(loop_->now(), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->deliverFromLoop();
    });
}

void AudioQueue::Core::deliverFromLoop() {
    std::unique_lock lock(mutex_);
    deliveryScheduled_ = false;
    deliverPending(lock);
}

void AudioQueue::Core::threadMain() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wakeUp_.wait(lock, [&] { return exit_ || (!events_.empty() && !disposed_ && !holdDelivery_); });
        if (exit_) return;
        deliverPending(lock);
    }
}

void AudioQueue::Core::deliverPending(std::unique_lock<std::mutex>& lock) {
    ++deliveringDepth_;
    while (!disposed_ && !holdDelivery_ && !events_.empty()) {
        const Event event = events_.front();
        events_.erase(events_.begin());
        switch (event.kind) {
        case Event::Kind::BufferDone:
            event.slot->place = Slot::Place::Client;
            lock.unlock();
            if (direction_ == AudioDirection::Output)
                output_(*handle_, &event.slot->buffer);
            else
                input_(*handle_, &event.slot->buffer, event.packets);
            lock.lock();
            break;
        case Event::Kind::Running: {
            reportedRunning_ = event.running;
            const std::shared_ptr<RunningListener> listener = listener_;
            lock.unlock();
            if (listener) (*listener)(*handle_, event.running);
            lock.lock();
            break;
        }
        case Event::Kind::Drained:
            lock.unlock();
            finishDrain(event.generation);
            lock.lock();
            break;
        case Event::Kind::Marker:
            break;
        }
        deliveredSequence_ = event.sequence;
        delivered_.notify_all();
    }
    --deliveringDepth_;
}

// The device played or handed back everything after a stop(false): stop it and report.
void AudioQueue::Core::finishDrain(uint64_t generation) {
    std::lock_guard control(control_);
    if (disposed_) return;
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_ || !drainDone_) return; // restarted or stopped meanwhile
    }
    stream_->stop();
    std::lock_guard lock(mutex_);
    becomeIdle();
}

bool AudioQueue::Core::onQueueThread() const {
    return loop_ ? deliveringDepth_ > 0 : std::this_thread::get_id() == threadId_;
}

void AudioQueue::Core::waitForDelivery(uint64_t sequence) {
    if (onQueueThread()) return; // inside our own callback: the notices follow when it returns
    if (loop_) {
        auto self = shared_from_this(); // a callback may drop the client's handle
        std::unique_lock lock(mutex_);
        deliverPending(lock);
        return;
    }
    std::unique_lock lock(mutex_);
    delivered_.wait(lock, [&] { return deliveredSequence_ >= sequence || disposed_ || exit_; });
}

OSStatus AudioQueue::Core::allocateBuffer(uint32_t bytes, AudioQueueBuffer*& buffer) {
    buffer = nullptr;
    if (disposed_) return kAudioQueueDisposedError;
    if (bytes < 2) return kAudioParamError;
    auto slot = std::make_unique<Slot>();
    slot->storage = std::make_unique<uint8_t[]>(bytes);
    slot->buffer.audioData = slot->storage.get();
    slot->buffer.bytesCapacity = bytes;
    std::lock_guard lock(mutex_);
    buffer = &slot->buffer;
    slots_.push_back(std::move(slot));
    enqueued_.reserve(slots_.size());
    events_.reserve(events_.size() + slots_.size() + 4);
    return kAudioNoError;
}

OSStatus AudioQueue::Core::enqueueBuffer(AudioQueueBuffer* buffer) {
    if (!buffer) return kAudioParamError;
    if (disposed_) return kAudioQueueDisposedError;
    std::lock_guard lock(mutex_);
    Slot* slot = findSlot(buffer);
    if (!slot) return kAudioQueueInvalidBufferError;
    if (slot->place != Slot::Place::Client) return kAudioQueueBufferInQueueError;
    if (const OSStatus fault = backend_->enqueueFault(direction_); fault != kAudioNoError) return fault;
    if (direction_ == AudioDirection::Output) {
        if (buffer->byteSize == 0) return kAudioQueueBufferEmptyError;
        if (buffer->byteSize > buffer->bytesCapacity || buffer->byteSize % 2 != 0) return kAudioParamError;
    } else {
        buffer->byteSize = 0;
    }
    slot->frames = 0;
    slot->place = Slot::Place::Enqueued;
    enqueued_.push_back(slot);
    return kAudioNoError;
}

OSStatus AudioQueue::Core::start() {
    if (disposed_) return kAudioQueueDisposedError;
    std::lock_guard control(control_);
    if (disposed_) return kAudioQueueDisposedError;
    bool resuming = false;
    uint64_t runningNotice = 0;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Running) {
            if (stopPending_) { // a start cancels a pending stop
                stopPending_ = false;
                drainDone_ = false;
                ++generation_;
            }
            return kAudioNoError;
        }
        // The device may call as soon as it starts; what it delivers then waits behind
        // the running notice.
        resuming = state_ == State::Paused;
        state_ = State::Running;
        holdDelivery_ = true;
        starting_ = true;
        begun_ = false;
        if (!resuming) {
            queuedRunning_ = true;
            runningNotice = pushControl({Event::Kind::Running, nullptr, 0, true});
        }
    }
    const OSStatus status = stream_->start();
    std::lock_guard lock(mutex_);
    starting_ = false;
    // A device still waking up: "running" and all that follows wait until it begins.
    holdDelivery_ = status == kAudioNoError && !begun_;
    if (status != kAudioNoError) {
        state_ = resuming ? State::Paused : State::Idle;
        if (!resuming) {
            queuedRunning_ = false;
            std::erase_if(events_, [&](const Event& e) { return e.sequence == runningNotice; });
            stopPending_ = false; // the stop belonged to the start that failed
        }
        wake();
        return status;
    }
    beginDrainIfEmpty();
    wake();
    return kAudioNoError;
}

OSStatus AudioQueue::Core::pause() {
    if (disposed_) return kAudioQueueDisposedError;
    std::lock_guard control(control_);
    if (disposed_) return kAudioQueueDisposedError;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Running) return kAudioNoError;
    }
    const OSStatus status = stream_->stop();
    std::lock_guard lock(mutex_);
    state_ = State::Paused;
    // What was heard before a pause does not run on into what comes after it.
    if (direction_ == AudioDirection::Input && !enqueued_.empty()) {
        dropped_ += enqueued_.front()->frames;
        enqueued_.front()->frames = 0;
    }
    return status;
}

OSStatus AudioQueue::Core::stop(bool immediate) {
    if (disposed_) return kAudioQueueDisposedError;
    uint64_t marker = 0;
    {
        std::lock_guard control(control_);
        if (disposed_) return kAudioQueueDisposedError;
        if (!immediate) {
            std::lock_guard lock(mutex_);
            if (stopPending_) return kAudioNoError;
            stopPending_ = true; // before a start, it waits for that start
            if (state_ == State::Idle) return kAudioNoError;
            beginDrainIfEmpty();
            wake();
            return kAudioNoError;
        }
        bool deviceRunning = false;
        {
            std::lock_guard lock(mutex_);
            deviceRunning = state_ == State::Running;
        }
        if (deviceRunning) stream_->stop();
        std::lock_guard lock(mutex_);
        holdDelivery_ = false; // a device that never began: "running", then "stopped"
        // Everything goes back to the client without a callback.
        std::erase_if(events_, [](const Event& e) {
            if (e.kind == Event::Kind::BufferDone) e.slot->place = Slot::Place::Client;
            return e.kind == Event::Kind::BufferDone || e.kind == Event::Kind::Drained;
        });
        becomeIdle();
        marker = pushControl({Event::Kind::Marker});
        wake();
    }
    waitForDelivery(marker);
    return kAudioNoError;
}

OSStatus AudioQueue::Core::dispose() {
    {
        std::lock_guard control(control_);
        if (disposed_.exchange(true)) return kAudioQueueDisposedError;
        stream_.reset(); // no device call after this
    }
    {
        std::lock_guard lock(mutex_);
        events_.clear();
        exit_ = true;
    }
    wakeUp_.notify_all();
    delivered_.notify_all();
    if (thread_.joinable()) {
        if (std::this_thread::get_id() == threadId_)
            thread_.detach(); // disposed from its own callback: the thread ends when it returns
        else
            thread_.join();
    }
    return kAudioNoError;
}

OSStatus AudioQueue::Core::setVolume(float volume) {
    if (disposed_) return kAudioQueueDisposedError;
    if (!(volume >= 0.0f && volume <= 1.0f)) return kAudioParamError;
    std::lock_guard lock(mutex_);
    volume_ = volume;
    return kAudioNoError;
}

OSStatus AudioQueue::Core::getVolume(float& volume) const {
    if (disposed_) return kAudioQueueDisposedError;
    std::lock_guard lock(mutex_);
    volume = volume_;
    return kAudioNoError;
}

OSStatus AudioQueue::Core::setRunningListener(RunningListener listener) {
    if (disposed_) return kAudioQueueDisposedError;
    auto shared = listener ? std::make_shared<RunningListener>(std::move(listener)) : nullptr;
    std::lock_guard lock(mutex_);
    listener_ = std::move(shared);
    return kAudioNoError;
}

OSStatus AudioQueue::Core::isRunning(bool& running) const {
    if (disposed_) return kAudioQueueDisposedError;
    std::lock_guard lock(mutex_);
    running = reportedRunning_;
    return kAudioNoError;
}

void AudioQueue::Core::renderOutput(int16_t* samples, uint32_t frames) {
    std::lock_guard lock(mutex_);
    uint32_t done = 0;
    if (state_ == State::Running && !drainDone_) {
        bool pushed = false;
        while (done < frames && !enqueued_.empty()) {
            Slot* slot = enqueued_.front();
            const uint32_t total = slot->buffer.byteSize / 2;
            const uint32_t n = std::min(total - slot->frames, frames - done);
            const int16_t* from = slot->buffer.samples() + slot->frames;
            if (volume_ == 1.0f) {
                std::memcpy(samples + done, from, n * sizeof(int16_t));
            } else {
                for (uint32_t i = 0; i < n; ++i)
                    samples[done + i] = static_cast<int16_t>(from[i] * volume_);
            }
            slot->frames += n;
            done += n;
            if (slot->frames == total) {
                enqueued_.erase(enqueued_.begin());
                slot->place = Slot::Place::Pending;
                push({Event::Kind::BufferDone, slot, total});
                pushed = true;
            }
        }
        const bool wasDraining = drainDone_;
        beginDrainIfEmpty();
        if (pushed || drainDone_ != wasDraining) wake();
    }
    if (done < frames) std::memset(samples + done, 0, (frames - done) * sizeof(int16_t));
}

void AudioQueue::Core::streamBegan() {
    std::lock_guard lock(mutex_);
    begun_ = true;
    if (starting_ || !holdDelivery_) return; // start() lets go of the notices itself
    holdDelivery_ = false;
    wake();
}

void AudioQueue::Core::captureInput(const int16_t* samples, uint32_t frames, int64_t deviceFrame) {
    std::lock_guard lock(mutex_);
    if (state_ != State::Running || drainDone_) return;
    bool pushed = false;
    while (frames > 0) {
        if (enqueued_.empty()) { // overrun: nowhere to put it
            dropped_ += frames;
            break;
        }
        Slot* slot = enqueued_.front();
        const uint32_t block = std::min(slot->buffer.bytesCapacity / 2, kLargestInputBufferFrames);
        if (slot->frames == 0) slot->buffer.startFrame = deviceFrame;
        const uint32_t n = std::min(block - slot->frames, frames);
        std::memcpy(slot->buffer.samples() + slot->frames, samples, n * sizeof(int16_t));
        slot->frames += n;
        samples += n;
        frames -= n;
        deviceFrame += n;
        if (slot->frames == block) {
            enqueued_.erase(enqueued_.begin());
            slot->buffer.byteSize = block * 2;
            slot->place = Slot::Place::Pending;
            push({Event::Kind::BufferDone, slot, block});
            pushed = true;
        }
    }
    if (pushed) wake();
}

// The client's handle.

OSStatus AudioQueue::create(AudioDirection direction, const CAStreamBasicDescription& format,
                            OutputCallback output, InputCallback input, std::unique_ptr<AudioQueue>& queue) {
    queue.reset();
    AudioBackend* backend = installedAudioBackend();
    if (!backend) return kAudioQueueNoBackendError;
    if (!isDeviceFormat(format)) return kAudioFormatUnsupportedError;
    if (direction == AudioDirection::Output ? !output : !input) return kAudioParamError;
    auto core = std::make_shared<Core>(direction, format, std::move(output), std::move(input));
    std::unique_ptr<AudioQueue> made(new AudioQueue(core));
    const OSStatus status = core->open(*backend, made.get());
    if (status != kAudioNoError) return status;
    queue = std::move(made);
    return kAudioNoError;
}

OSStatus AudioQueue::newOutput(const CAStreamBasicDescription& format, OutputCallback callback,
                               std::unique_ptr<AudioQueue>& queue) {
    return create(AudioDirection::Output, format, std::move(callback), {}, queue);
}

OSStatus AudioQueue::newInput(const CAStreamBasicDescription& format, InputCallback callback,
                              std::unique_ptr<AudioQueue>& queue) {
    return create(AudioDirection::Input, format, {}, std::move(callback), queue);
}

AudioQueue::~AudioQueue() {
    if (!core_->disposed()) core_->dispose();
}

OSStatus AudioQueue::allocateBuffer(uint32_t bytes, AudioQueueBuffer*& buffer) {
    return core_->allocateBuffer(bytes, buffer);
}
OSStatus AudioQueue::enqueueBuffer(AudioQueueBuffer* buffer) {
    return core_->enqueueBuffer(buffer);
}
OSStatus AudioQueue::start() {
    return core_->start();
}
OSStatus AudioQueue::pause() {
    return core_->pause();
}
OSStatus AudioQueue::stop(bool immediate) {
    return core_->stop(immediate);
}
OSStatus AudioQueue::dispose() {
    return core_->dispose();
}
OSStatus AudioQueue::setVolume(float volume) {
    return core_->setVolume(volume);
}
OSStatus AudioQueue::getVolume(float& volume) const {
    return core_->getVolume(volume);
}
OSStatus AudioQueue::setRunningListener(RunningListener listener) {
    return core_->setRunningListener(std::move(listener));
}
OSStatus AudioQueue::isRunning(bool& running) const {
    return core_->isRunning(running);
}

OSStatus AudioQueue::getStreamDescription(CAStreamBasicDescription& format) const {
    if (core_->disposed()) return kAudioQueueDisposedError;
    format = core_->format();
    return kAudioNoError;
}

OSStatus AudioQueue::getMaximumOutputPacketSize(uint32_t& bytes) const {
    if (core_->disposed()) return kAudioQueueDisposedError;
    bytes = core_->format().mBytesPerPacket;
    return kAudioNoError;
}

AudioDirection AudioQueue::direction() const {
    return core_->direction();
}
uint64_t AudioQueue::droppedInputFrames() const {
    return core_->droppedInputFrames();
}

} // namespace plat
