// The recorder on real threads: the virtual microphone on a thread of its own, the
// queue's thread processing the speech, and the main thread polling the flags and
// writing the gate meanwhile, as the main screen and the player do.
//
// A microphone on real time loses what a starved listener cannot take, as a real one
// does; so the phrase is said ten times and the test waits for the first utterance
// caught. From there on, what it checks does not depend on timing.
#include "audio/AQRecorder.h"
#include "platform/audio/backends/virtual/VirtualAudioBackend.h"
#include "tests/audio/RecordingReceiver.h"
#include "tests/audio/fft/SpeechFixtures.h"
#include "tests/platform/audio/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using plat::VirtualAudioBackend;

namespace {

// The virtual device with a count of the input buffers enqueued on it: after the first
// three, each one is a buffer the recorder has handled and handed back.
class CountedDevice final : public plat::AudioBackend {
  public:
    explicit CountedDevice(plat::AudioBackend& device) : device_(device) {}
    const char* name() const override { return device_.name(); }
    bool deliversOnMainRunLoop() const override { return device_.deliversOnMainRunLoop(); }
    plat::OSStatus openStream(plat::AudioDirection direction, plat::AudioStreamClient& client,
                              std::unique_ptr<plat::AudioDeviceStream>& stream) override {
        return device_.openStream(direction, client, stream);
    }
    bool inputAvailable() const override { return device_.inputAvailable(); }
    plat::OSStatus enqueueFault(plat::AudioDirection direction) override {
        if (direction == plat::AudioDirection::Input) ++inputEnqueues;
        return device_.enqueueFault(direction);
    }

    std::atomic<int> inputEnqueues{0};

  private:
    plat::AudioBackend& device_;
};

TEST(AQRecorderThreadedTest, UtteranceIsFlushedOnceWhileTheMainThreadPollsAndGates) {
    const std::string dir = testenv::makeScratchDir("speech");
    VirtualAudioBackend::Config config;
    const std::string phrase =
        speechfixtures::quoted(speechfixtures::makeSpeech(dir, "phrase", "can you hear me", 0.6, 1.5));
    std::string repeated;
    for (int i = 0; i < 10; ++i)
        repeated += phrase + " ";
    config.microphoneFile = dir + "/repeated.wav";
    speechfixtures::run("sox " + repeated + speechfixtures::quoted(config.microphoneFile));
    config.clock = VirtualAudioBackend::Clock::RealThread;
    config.speed = 2.0;
    audiotest::VirtualSoundDevice device(config);
    CountedDevice counted(*device.backend);
    plat::installAudioBackend(&counted);

    AQRecorder recorder;
    RecordingReceiver receiver;
    recorder.mSoundProcessing->mAnimationTarget = &receiver;
    recorder.StartRecord("recordedFile.caf");
    ASSERT_TRUE(recorder.mIsRunning);

    // Limits against hangs, not measurements.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool sawSpeech = false;
    while (!recorder.mProcessingFlushed && std::chrono::steady_clock::now() < giveUp) {
        sawSpeech = sawSpeech || recorder.mSoundProcessing->mSpeechStarted;
        recorder.mInputGate.setInputMuted(false); // the screen resuming listening, again and again
        recorder.mSoundProcessing->SetVoicesCount(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(recorder.mProcessingFlushed);
    EXPECT_TRUE(sawSpeech);
    // More buffers are handled after the flush (the flushing one may be the first counted):
    // none flushes again.
    const int flushedAt = counted.inputEnqueues;
    const auto stillWaiting = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (counted.inputEnqueues < flushedAt + 3 && std::chrono::steady_clock::now() < stillWaiting)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(counted.inputEnqueues, flushedAt + 3);
    recorder.StopRecord();
    EXPECT_EQ(receiver.calls().size(), 2u);
}

} // namespace
