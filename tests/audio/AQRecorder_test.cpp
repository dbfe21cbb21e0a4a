// The recorder on the virtual microphone: a spoken phrase found once with its talk levels
// handed over twice, the input gate as the recorder applies it, the recording format and
// the printed start failures.
#include "audio/AQRecorder.h"
#include "platform/audio/backends/virtual/VirtualAudioBackend.h"
#include "tests/audio/RecordingReceiver.h"
#include "tests/audio/fft/SpeechFixtures.h"
#include "tests/platform/audio/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using plat::VirtualAudioBackend;

namespace {

using Microphone = audiotest::VirtualSoundDevice;

VirtualAudioBackend::Config fromFile(const std::string& path) {
    VirtualAudioBackend::Config config;
    config.microphoneFile = path;
    return config;
}

TEST(AQRecorderTest, RecordingFormatIsElevenKilohertzMonoSixteenBit) {
    const plat::CAStreamBasicDescription f = AQRecorder::GetRecordingAudioFormat();
    EXPECT_EQ(f.mSampleRate, 11025.0);
    EXPECT_EQ(f.mFormatID, 0x6c70636du); // 'lpcm'
    EXPECT_EQ(f.mFormatFlags, 12u);
    EXPECT_EQ(f.mBytesPerPacket, 2u);
    EXPECT_EQ(f.mFramesPerPacket, 1u);
    EXPECT_EQ(f.mBytesPerFrame, 2u);
    EXPECT_EQ(f.mChannelsPerFrame, 1u);
    EXPECT_EQ(f.mBitsPerChannel, 16u);
    EXPECT_EQ(f.mReserved, 0u);
}

TEST(AQRecorderTest, SpokenPhraseIsFoundOnceWithItsLevelsHandedOverTwice) {
    const std::string dir = testenv::makeScratchDir("speech");
    const std::string phrase =
        speechfixtures::makeSpeech(dir, "phrase", "hello little bacteria, can you hear me", 1.0, 2.0);
    Microphone microphone(fromFile(phrase));
    AQRecorder recorder;
    RecordingReceiver receiver;
    recorder.mSoundProcessing->mAnimationTarget = &receiver;

    recorder.StartRecord("recordedFile.caf");
    ASSERT_TRUE(recorder.mIsRunning);
    EXPECT_EQ(recorder.FileName(), "recordedFile.caf");

    // Poll as the main screen does, every 0.1 s.
    double started = -1, done = -1, flushed = -1;
    for (double t = 0.1; t <= 12.0; t += 0.1) {
        microphone.loop.loop().runUntil(t);
        if (started < 0 && recorder.mSoundProcessing->mSpeechStarted) started = t;
        if (done < 0 && recorder.mSoundProcessing->mProcessingDone) done = t;
        if (flushed < 0 && recorder.mProcessingFlushed) flushed = t;
    }
    ASSERT_GT(started, 0);
    EXPECT_NEAR(started, 1.1, 0.25); // the speech begins after 1 s of silence
    ASSERT_GT(done, started + 1.0);
    ASSERT_GT(flushed, 0);
    EXPECT_LE(flushed - done, 0.2);                            // the next buffer flushes
    EXPECT_EQ(recorder.mSoundProcessing->TrailingCut(), 2397); // ended by five silent buffers

    // Ten more seconds of silence after it: still one utterance, two hand-overs.
    const std::vector<RecordingReceiver::Call> calls = receiver.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_GT(calls[0].levels.size(), 5u);
    EXPECT_GE(calls[1].levels.size(), calls[0].levels.size());
    EXPECT_TRUE(std::equal(calls[0].levels.begin(), calls[0].levels.end(), calls[1].levels.begin()));
    for (const auto& call : calls) {
        EXPECT_EQ(call.chunksToRepeatAtEnd, 0);
        for (int level : call.levels) {
            EXPECT_EQ(level % 1024, 0);
            EXPECT_LE(level, 31 * 1024);
        }
    }
    EXPECT_GE(*std::max_element(calls[1].levels.begin(), calls[1].levels.end()),
              4 * 1024); // speech, not silence

    // The main screen's next steps: stop listening and read the chorus out.
    recorder.StopRecord();
    EXPECT_FALSE(recorder.mIsRunning);
    EXPECT_TRUE(recorder.FileName().empty());
    std::vector<int16_t> chorus(static_cast<size_t>(recorder.mSoundProcessing->ProcessedCount()) + 648);
    const int n = recorder.mSoundProcessing->CopyBuffer(chorus.data(), static_cast<int>(chorus.size()));
    ASSERT_GT(n, 11025);
    const auto peak = std::max_element(chorus.begin(), chorus.begin() + n,
                                       [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
    EXPECT_NEAR(std::abs(*peak), 25000, 2);

    // Listening again forgets the utterance.
    recorder.StartRecord("recordedFile.caf");
    EXPECT_FALSE(recorder.mProcessingFlushed);
    EXPECT_FALSE(recorder.mSoundProcessing->mProcessingDone);
    EXPECT_FALSE(recorder.mSoundProcessing->mSpeechStarted);
    recorder.StopRecord();
    EXPECT_EQ(receiver.calls().size(), 2u);
}

// Buffer i of the microphone (frames 1103 i .. 1103 i + 1102) is a square wave of
// amplitude 100 (i + 1): far too quiet to start speech, so every processed buffer only
// feeds the silence level, which after the first four buffers is the sum of the
// processed buffers' peaks over five.
std::string steppedMicrophone(const std::string& dir) {
    std::vector<int16_t> samples(1103 * 10);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto amplitude = static_cast<int16_t>(100 * (i / 1103 + 1));
        samples[i] = (i / 7) % 2 ? amplitude : static_cast<int16_t>(-amplitude);
    }
    return audiotest::makeWav(dir, "stepped", samples);
}

TEST(AQRecorderTest, InputGateDropsAndAdmitsBuffersAsThePlayerAndScreenSetIt) {
    struct Case {
        const char* name;
        std::function<void(InputGate&)> before;
        int silenceLevel; // after buffers 0..3
        bool mutedAfter;
    };
    const Case cases[] = {
        {"open: all four processed", [](InputGate&) {}, (100 + 200 + 300 + 400) / 5, false},
        {"the player started: none processed", [](InputGate& g) { g.muteForPlayback(); }, 0, true},
        {"the player stopped: two dropped, the third opens the gate",
         [](InputGate& g) {
             g.muteForPlayback();
             g.skipAfterPlayback(3);
         },
         (300 + 400) / 5, false},
        {"the player restarted while skipping: none processed",
         [](InputGate& g) {
             g.muteForPlayback();
             g.skipAfterPlayback(3);
             g.muteForPlayback();
         },
         0, true},
        {"skipping with the mute already lifted: all processed", [](InputGate& g) { g.skipAfterPlayback(3); },
         (100 + 200 + 300 + 400) / 5, false},
        {"the screen stopped listening: none processed", [](InputGate& g) { g.setInputMuted(true); }, 0,
         true},
    };
    const std::string microphoneFile = steppedMicrophone(testenv::makeScratchDir("gate"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Microphone microphone(fromFile(microphoneFile));
        AQRecorder recorder;
        c.before(recorder.mInputGate);
        recorder.StartRecord("recordedFile.caf");
        // Buffer 3 is complete at 0.418 s, buffer 4 at 0.511 s.
        microphone.loop.runFor(0.45);
        EXPECT_EQ(recorder.mSoundProcessing->SilenceLevel(), c.silenceLevel);
        EXPECT_EQ(recorder.mInputGate.inputMuted(), c.mutedAfter);
        EXPECT_EQ(recorder.mInputGate.buffersToSkip(), 0);
        recorder.StopRecord();
    }
}

TEST(AQRecorderTest, StartFailuresArePrintedAndLeaveTheRecorderStopped) {
    struct Case {
        const char* name;
        std::function<void(VirtualAudioBackend&)> fault;
        const char* printed;
    };
    const Case cases[] = {
        {"no sound device", nullptr, "Error: AudioQueueNewInput failed (-66678)\n"},
        {"no microphone", [](VirtualAudioBackend& b) { b.setInputAvailable(false); },
         "Error: AudioQueueNewInput failed ('!dev')\n"},
        {"the queue cannot start",
         [](VirtualAudioBackend& b) { b.failNextStarts(plat::AudioDirection::Input, 1); },
         "Error: AudioQueueStart failed (-66681)\n"},
        {"the device fails with a code of its own",
         [](VirtualAudioBackend& b) { b.failNextStarts(plat::AudioDirection::Input, 1, 0x12345678); },
         "Error: AudioQueueStart failed (0x12345678)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Microphone microphone;
        if (c.fault)
            c.fault(*microphone.backend);
        else
            plat::installAudioBackend(nullptr);
        AQRecorder recorder;
        testing::internal::CaptureStderr();
        recorder.StartRecord("recordedFile.caf");
        microphone.loop.runFor(0.5);
        recorder.StopRecord();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
        EXPECT_FALSE(recorder.mIsRunning);
        EXPECT_FALSE(recorder.mSoundProcessing->mSpeechStarted);
    }
}

// A buffer the queue will not take back stops the recorder at once, with the error line,
// instead of leaving it listening on fewer buffers; the next start listens normally.
TEST(AQRecorderTest, ABufferTheQueueRefusesBackStopsTheRecorderUntilTheNextStart) {
    const std::string dir = testenv::makeScratchDir("refused");
    const std::string phrase = speechfixtures::makeSpeech(dir, "phrase", "can you hear me", 1.0, 2.0);
    Microphone microphone(fromFile(phrase));
    AQRecorder recorder;
    recorder.StartRecord("recordedFile.caf");
    microphone.loop.runFor(0.3);
    ASSERT_TRUE(recorder.mIsRunning);
    EXPECT_FALSE(recorder.mStoppedOnError);

    testing::internal::CaptureStderr();
    microphone.backend->failNextEnqueues(plat::AudioDirection::Input, 1, 0x12345678);
    microphone.loop.runFor(0.15); // at least one buffer comes back in that time
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: AudioQueueEnqueueBuffer failed (0x12345678)\n");
    EXPECT_FALSE(recorder.mIsRunning);
    EXPECT_TRUE(recorder.mStoppedOnError);

    recorder.StartRecord("recordedFile.caf");
    EXPECT_TRUE(recorder.mIsRunning);
    EXPECT_FALSE(recorder.mStoppedOnError);
    microphone.loop.runFor(2.0);
    EXPECT_TRUE(recorder.mSoundProcessing->mSpeechStarted) << "the restarted microphone hears the phrase";
    recorder.StopRecord();
}

} // namespace
