#include "platform/audio/backends/virtual/VirtualAudioBackend.h"

#include "platform/audio/SoundFile.h"
#include "platform/audio/backends/virtual/MicrophoneFile.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

namespace {

int16_t saturate(int32_t value) {
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

// A value in [-peak, peak] that depends only on the seed and the frame, so the noise
// heard does not depend on when the microphone was listening.
int16_t noiseAt(uint64_t seed, int64_t frame, int peak) {
    uint64_t z = seed + static_cast<uint64_t>(frame) * 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    const auto span = static_cast<uint64_t>(2 * peak + 1);
    return saturate(static_cast<int32_t>(z % span) - peak);
}

} // namespace

class VirtualStream;

// The device's timeline, cut into blocks of `periodFrames`. At the boundary before block
// k the device hands the input streams block k - 1, just recorded, and asks the output
// streams for block k, about to play; so output starts at the first boundary after its
// start, and input hears from there on. `mutex_` is held for a whole boundary, client
// calls included, so that a stream's stop() returns only after it has finished.
class VirtualAudioBackend::Device final : public std::enable_shared_from_this<Device> {
  public:
    explicit Device(const Config& config) : config_(config) {}
    ~Device();

    OSStatus open(std::string& error);
    void beginRealThread();
    void shutDown();

    OSStatus startStream(VirtualStream* stream, AudioDirection direction);
    void stopStream(VirtualStream* stream);

    bool inputAvailable() const { return inputAvailable_.load(); }
    bool setInputAvailable(bool available) { return inputAvailable_.exchange(available) != available; }
    void failNextStarts(AudioDirection direction, int count, OSStatus status);
    void delayNextStarts(AudioDirection direction, int count, double seconds);
    void failNextEnqueues(AudioDirection direction, int count, OSStatus status);
    OSStatus takeEnqueueFault(AudioDirection direction);
    int64_t currentFrame() const;
    OSStatus finishSpeaker();
    bool onMainRunLoop() const { return config_.clock == Clock::MainRunLoop; }

  private:
    int64_t nextBoundary() const;
    void scheduleTick();
    void tick(int64_t boundary);
    void threadMain();
    void runBoundary(int64_t boundary);
    void writeSpeaker(int64_t firstFrame);
    void rememberSpeaker(int64_t firstFrame);
    int64_t elapsedFrames() const;

    const Config config_;
    std::unique_ptr<MicrophoneFile> microphone_;
    int64_t loopbackDelayFrames_ = 0;

    mutable std::mutex mutex_;
    std::vector<VirtualStream*> streams_;
    int64_t nextTick_ = 0; // the next boundary to run
    bool closed_ = false;
    std::atomic<bool> inputAvailable_{true};
    int failCount_[2] = {0, 0};
    OSStatus failStatus_[2] = {kAudioNoError, kAudioNoError};
    int delayCount_[2] = {0, 0};
    double delaySeconds_[2] = {0.0, 0.0};
    // Asked from the queues' threads without the device's lock.
    std::atomic<int> enqueueFailCount_[2] = {0, 0};
    std::atomic<OSStatus> enqueueFailStatus_[2] = {kAudioNoError, kAudioNoError};

    std::unique_ptr<SoundFileWriter> speaker_;
    int64_t speakerFrames_ = 0;
    OSStatus speakerStatus_ = kAudioNoError;
    std::vector<int16_t> history_; // the speaker's last frames, for the loopback
    int64_t historyEnd_ = 0;

    std::vector<int16_t> speakerBlock_;
    std::vector<int16_t> microphoneBlock_;
    std::vector<int16_t> renderBlock_;

    RunLoop* loop_ = nullptr;
    double origin_ = 0.0;
    bool tickScheduled_ = false;

    std::thread thread_;
    std::condition_variable quitSignal_;
    bool quit_ = false;
};

class VirtualStream final : public AudioDeviceStream {
  public:
    VirtualStream(std::shared_ptr<VirtualAudioBackend::Device> device, AudioDirection direction,
                  AudioStreamClient& client)
        : device_(std::move(device)), direction_(direction), client_(client) {}
    ~VirtualStream() override { device_->stopStream(this); }

    OSStatus start() override { return device_->startStream(this, direction_); }
    OSStatus stop() override {
        device_->stopStream(this);
        return kAudioNoError;
    }

    AudioDirection direction() const { return direction_; }
    AudioStreamClient& client() { return client_; }
    // The first block it plays or hears, and whether its client has heard that it began
    // (guarded by the device's mutex).
    int64_t firstBlock = 0;
    bool begun = false;

  private:
    std::shared_ptr<VirtualAudioBackend::Device> device_;
    const AudioDirection direction_;
    AudioStreamClient& client_;
};

VirtualAudioBackend::Device::~Device() = default;

OSStatus VirtualAudioBackend::Device::open(std::string& error) {
    if (config_.periodFrames == 0 || config_.noiseFloor < 0 || config_.loopbackDelay < 0 ||
        config_.speed <= 0) {
        error = "invalid virtual audio device settings";
        return kAudioParamError;
    }
    if (!config_.microphoneFile.empty()) {
        std::string reason;
        const OSStatus status = MicrophoneFile::open(config_.microphoneFile, microphone_, reason);
        if (status != kAudioNoError) {
            error = "cannot use microphone file \"" + config_.microphoneFile + "\": " + reason;
            return status;
        }
    }
    if (!config_.speakerFile.empty()) {
        SoundFileWriter::Options format;
        format.sampleRate = static_cast<int>(kDeviceSampleRate);
        format.channels = 1;
        format.updateHeaderAlways = true; // a run cut short still leaves a readable file
        std::string reason;
        const OSStatus status = SoundFileWriter::create(config_.speakerFile, format, speaker_, reason);
        if (status != kAudioNoError) {
            error = "cannot create speaker file \"" + config_.speakerFile + "\": " + reason;
            return status;
        }
    }
    const uint32_t period = config_.periodFrames;
    loopbackDelayFrames_ = config_.loopback ? std::llround(config_.loopbackDelay * kDeviceSampleRate) : 0;
    if (config_.loopback) history_.assign(static_cast<size_t>(loopbackDelayFrames_) + period, 0);
    speakerBlock_.assign(period, 0);
    microphoneBlock_.assign(period, 0);
    renderBlock_.assign(period, 0);
    inputAvailable_ = config_.inputAvailable;
    if (config_.clock == Clock::MainRunLoop) {
        loop_ = &RunLoop::main();
        origin_ = loop_->now();
    }
    return kAudioNoError;
}

void VirtualAudioBackend::Device::beginRealThread() {
    if (config_.clock == Clock::RealThread) thread_ = std::thread([this] { threadMain(); });
}

void VirtualAudioBackend::Device::shutDown() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        quit_ = true;
    }
    quitSignal_.notify_all();
    if (thread_.joinable()) thread_.join();
    finishSpeaker();
}

OSStatus VirtualAudioBackend::Device::startStream(VirtualStream* stream, AudioDirection direction) {
    std::lock_guard lock(mutex_);
    if (closed_) return kAudioDeviceUnavailableError;
    const int d = direction == AudioDirection::Output ? 0 : 1;
    if (failCount_[d] > 0) {
        --failCount_[d];
        return failStatus_[d];
    }
    if (direction == AudioDirection::Input && !inputAvailable_) return kAudioDeviceUnavailableError;
    if (std::find(streams_.begin(), streams_.end(), stream) == streams_.end()) {
        int64_t late = 0;
        if (delayCount_[d] > 0) {
            --delayCount_[d];
            const double period = config_.periodFrames / kDeviceSampleRate;
            late = static_cast<int64_t>(std::ceil(delaySeconds_[d] / period - 1e-9));
        }
        stream->firstBlock = nextBoundary() + late;
        stream->begun = late == 0;
        streams_.push_back(stream);
    }
    if (stream->begun) stream->client().streamBegan();
    if (loop_) scheduleTick();
    return kAudioNoError;
}

void VirtualAudioBackend::Device::stopStream(VirtualStream* stream) {
    std::lock_guard lock(mutex_);
    std::erase(streams_, stream);
}

void VirtualAudioBackend::Device::failNextStarts(AudioDirection direction, int count, OSStatus status) {
    std::lock_guard lock(mutex_);
    const int d = direction == AudioDirection::Output ? 0 : 1;
    failCount_[d] = count;
    failStatus_[d] = status;
}

void VirtualAudioBackend::Device::delayNextStarts(AudioDirection direction, int count, double seconds) {
    std::lock_guard lock(mutex_);
    const int d = direction == AudioDirection::Output ? 0 : 1;
    delayCount_[d] = count;
    delaySeconds_[d] = std::max(seconds, 0.0);
}

void VirtualAudioBackend::Device::failNextEnqueues(AudioDirection direction, int count, OSStatus status) {
    const int d = direction == AudioDirection::Output ? 0 : 1;
    enqueueFailStatus_[d] = status;
    enqueueFailCount_[d] = count;
}

OSStatus VirtualAudioBackend::Device::takeEnqueueFault(AudioDirection direction) {
    const int d = direction == AudioDirection::Output ? 0 : 1;
    int left = enqueueFailCount_[d].load();
    while (left > 0)
        if (enqueueFailCount_[d].compare_exchange_weak(left, left - 1)) return enqueueFailStatus_[d].load();
    return kAudioNoError;
}

int64_t VirtualAudioBackend::Device::elapsedFrames() const {
    if (loop_) return static_cast<int64_t>(std::floor((loop_->now() - origin_) * kDeviceSampleRate + 1e-6));
    return std::max<int64_t>(nextTick_ - 1, 0) * config_.periodFrames;
}

// The first boundary at or after now that has not run yet.
int64_t VirtualAudioBackend::Device::nextBoundary() const {
    if (!loop_) return nextTick_;
    const double period = config_.periodFrames / kDeviceSampleRate;
    const auto due = static_cast<int64_t>(std::ceil((loop_->now() - origin_) / period - 1e-9));
    return std::max(due, nextTick_);
}

int64_t VirtualAudioBackend::Device::currentFrame() const {
    std::lock_guard lock(mutex_);
    return elapsedFrames();
}

OSStatus VirtualAudioBackend::Device::finishSpeaker() {
    std::lock_guard lock(mutex_);
    if (!speaker_) return speakerStatus_;
    const int64_t end = elapsedFrames();
    std::fill(speakerBlock_.begin(), speakerBlock_.end(), 0);
    while (speakerFrames_ < end && speakerStatus_ == kAudioNoError) {
        const int64_t n = std::min<int64_t>(end - speakerFrames_, config_.periodFrames);
        speakerStatus_ = speaker_->write(speakerBlock_.data(), n);
        speakerFrames_ += n;
    }
    const OSStatus closed = speaker_->close();
    if (speakerStatus_ == kAudioNoError) speakerStatus_ = closed;
    speaker_.reset();
    return speakerStatus_;
}

// Main run loop clock: one event per boundary while any stream runs.
void VirtualAudioBackend::Device::scheduleTick() {
    if (tickScheduled_ || closed_) return;
    const int64_t boundary = nextBoundary();
    tickScheduled_ = true;
    loop_->scheduleAt(origin_ + static_cast<double>(boundary) * config_.periodFrames / kDeviceSampleRate,
                      [weak = weak_from_this(), boundary] {
                          if (auto self = weak.lock()) self->tick(boundary);
                      });
}

void VirtualAudioBackend::Device::tick(int64_t boundary) {
    std::lock_guard lock(mutex_);
    tickScheduled_ = false;
    if (closed_ || streams_.empty()) return;
    runBoundary(boundary);
    scheduleTick();
}

// Real threads: boundaries at `speed` times real time, silence included.
void VirtualAudioBackend::Device::threadMain() {
    const auto start = std::chrono::steady_clock::now();
    const double period = config_.periodFrames / kDeviceSampleRate / config_.speed;
    std::unique_lock lock(mutex_);
    for (int64_t boundary = 0;; ++boundary) {
        const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(static_cast<double>(boundary) * period));
        if (quitSignal_.wait_until(lock, due, [&] { return quit_; })) return;
        runBoundary(boundary);
    }
}

void VirtualAudioBackend::Device::runBoundary(int64_t boundary) {
    const uint32_t period = config_.periodFrames;

    // Streams that began late begin here.
    for (VirtualStream* stream : streams_)
        if (!stream->begun && stream->firstBlock <= boundary) {
            stream->begun = true;
            stream->client().streamBegan();
        }

    // The block just recorded (the speaker it echoes was rendered at earlier boundaries).
    const int64_t recorded = boundary - 1;
    bool listening = false;
    for (VirtualStream* stream : streams_)
        listening =
            listening || (stream->direction() == AudioDirection::Input && stream->firstBlock <= recorded);
    if (listening && inputAvailable_) {
        const int64_t first = recorded * period;
        const uint32_t fromFile = microphone_ ? microphone_->read(first, microphoneBlock_.data(), period) : 0;
        for (uint32_t i = fromFile; i < period; ++i)
            microphoneBlock_[i] =
                config_.noiseFloor > 0 ? noiseAt(config_.noiseSeed, first + i, config_.noiseFloor) : 0;
        const auto ring = static_cast<int64_t>(history_.size());
        for (uint32_t i = 0; i < period; ++i) {
            const int64_t frame = first + i;
            int32_t sample = microphoneBlock_[i];
            const int64_t heard = frame - loopbackDelayFrames_;
            if (ring > 0 && heard >= 0)
                sample += static_cast<int32_t>(std::lround(history_[heard % ring] * config_.loopbackGain));
            microphoneBlock_[i] = saturate(sample);
        }
        for (VirtualStream* stream : streams_)
            if (stream->direction() == AudioDirection::Input && stream->firstBlock <= recorded)
                stream->client().captureInput(microphoneBlock_.data(), period, first);
    }

    // The block about to play.
    const int64_t first = boundary * period;
    std::fill(speakerBlock_.begin(), speakerBlock_.end(), 0);
    for (VirtualStream* stream : streams_) {
        if (stream->direction() != AudioDirection::Output || !stream->begun) continue;
        stream->client().renderOutput(renderBlock_.data(), period);
        for (uint32_t i = 0; i < period; ++i)
            speakerBlock_[i] = saturate(speakerBlock_[i] + renderBlock_[i]);
    }
    writeSpeaker(first);
    rememberSpeaker(first);
    nextTick_ = boundary + 1;
}

// Writes the block at its place on the timeline, silence before it.
void VirtualAudioBackend::Device::writeSpeaker(int64_t firstFrame) {
    if (!speaker_ || speakerStatus_ != kAudioNoError) return;
    static const std::vector<int16_t> silence(4096, 0);
    while (speakerFrames_ < firstFrame && speakerStatus_ == kAudioNoError) {
        const int64_t n =
            std::min<int64_t>(firstFrame - speakerFrames_, static_cast<int64_t>(silence.size()));
        speakerStatus_ = speaker_->write(silence.data(), n);
        speakerFrames_ += n;
    }
    const auto period = static_cast<int64_t>(config_.periodFrames);
    if (speakerStatus_ == kAudioNoError) speakerStatus_ = speaker_->write(speakerBlock_.data(), period);
    speakerFrames_ = firstFrame + period;
}

void VirtualAudioBackend::Device::rememberSpeaker(int64_t firstFrame) {
    const auto ring = static_cast<int64_t>(history_.size());
    if (ring == 0) return;
    // Nothing played between the last block and this one.
    if (firstFrame - historyEnd_ >= ring) {
        std::fill(history_.begin(), history_.end(), 0);
    } else {
        for (int64_t frame = historyEnd_; frame < firstFrame; ++frame)
            history_[frame % ring] = 0;
    }
    for (uint32_t i = 0; i < config_.periodFrames; ++i)
        history_[(firstFrame + i) % ring] = speakerBlock_[i];
    historyEnd_ = firstFrame + config_.periodFrames;
}

// The backend.

OSStatus VirtualAudioBackend::create(const Config& config, std::unique_ptr<VirtualAudioBackend>& backend,
                                     std::string& error) {
    backend.reset();
    error.clear();
    auto device = std::make_shared<Device>(config);
    const OSStatus status = device->open(error);
    if (status != kAudioNoError) return status;
    device->beginRealThread();
    backend.reset(new VirtualAudioBackend(std::move(device)));
    return kAudioNoError;
}

VirtualAudioBackend::~VirtualAudioBackend() {
    device_->shutDown();
}

bool VirtualAudioBackend::deliversOnMainRunLoop() const {
    return device_->onMainRunLoop();
}

OSStatus VirtualAudioBackend::openStream(AudioDirection direction, AudioStreamClient& client,
                                         std::unique_ptr<AudioDeviceStream>& stream) {
    stream.reset();
    if (direction == AudioDirection::Input && !device_->inputAvailable()) return kAudioDeviceUnavailableError;
    stream = std::make_unique<VirtualStream>(device_, direction, client);
    return kAudioNoError;
}

bool VirtualAudioBackend::inputAvailable() const {
    return device_->inputAvailable();
}

void VirtualAudioBackend::setInputAvailable(bool available) {
    if (device_->setInputAvailable(available)) inputAvailabilityChanged(available);
}

void VirtualAudioBackend::failNextStarts(AudioDirection direction, int count, OSStatus status) {
    device_->failNextStarts(direction, count, status);
}

void VirtualAudioBackend::delayNextStarts(AudioDirection direction, int count, double seconds) {
    device_->delayNextStarts(direction, count, seconds);
}

void VirtualAudioBackend::failNextEnqueues(AudioDirection direction, int count, OSStatus status) {
    device_->failNextEnqueues(direction, count, status);
}

OSStatus VirtualAudioBackend::enqueueFault(AudioDirection direction) {
    return device_->takeEnqueueFault(direction);
}

int64_t VirtualAudioBackend::currentFrame() const {
    return device_->currentFrame();
}

OSStatus VirtualAudioBackend::finishSpeaker() {
    return device_->finishSpeaker();
}

} // namespace plat
