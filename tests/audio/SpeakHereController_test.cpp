// The audio controller on the virtual sound device and the scripted audio session: set-up,
// the loudspeaker route, the microphone coming and going, interruptions, session failures,
// the play toggle, and the main screen's listen-then-repeat cycle turning two spoken
// phrases into two choruses in the speaker file. Also the stand-alone sound player.
#include "audio/AQSoundPlayer.h"
#include "audio/SpeakHereController.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/audio/PlayerTestSupport.h"
#include "tests/audio/fft/SpeechFixtures.h"
#include "tests/platform/audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

using plat::AudioOutputPort;
using plat::AudioSessionCall;
using plat::AudioSessionCategory;
using plat::VirtualAudioBackend;
using playertest::Samples;

namespace {

// The rig, and what the session says of the route and the category.
struct ControllerRig : playertest::SpeakerRig {
    using SpeakerRig::SpeakerRig;
    std::string route() {
        std::string route;
        EXPECT_EQ(session().getAudioRoute(route), 0);
        return route;
    }
    AudioSessionCategory category() {
        AudioSessionCategory category{};
        EXPECT_EQ(session().getCategory(category), 0);
        return category;
    }
};

struct ModelOverride {
    explicit ModelOverride(const std::string& model) { plat::Device::setModelOverride(model); }
    ~ModelOverride() { plat::Device::clearModelOverride(); }
};

struct CountingDelegate : SpeakHereControllerDelegate {
    std::vector<bool> reports; // audioInputAvailable at each message
    void audioInputChanged(SpeakHereController& controller) override {
        reports.push_back(controller.audioInputAvailable());
    }
};

TEST(SpeakHereControllerTest, SetUpFollowsTheMicrophoneAndTheSilenceSetting) {
    struct Case {
        bool microphone;
        std::optional<bool> longerSilence;
        AudioSessionCategory category;
        int silentBuffers;
    };
    const Case cases[] = {
        {true, std::nullopt, AudioSessionCategory::PlayAndRecord, 5},
        {true, true, AudioSessionCategory::PlayAndRecord, 30},
        {false, false, AudioSessionCategory::MediaPlayback, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.microphone);
        VirtualAudioBackend::Config config;
        config.inputAvailable = c.microphone;
        ControllerRig rig(config);
        auto& defaults = plat::UserDefaults::standard();
        if (c.longerSilence)
            defaults.setBool(*c.longerSilence, SpeakHereController::kSilenceSettingKey);
        else
            defaults.removeObjectForKey(SpeakHereController::kSilenceSettingKey);

        SpeakHereController controller;
        EXPECT_EQ(controller.recorder().mSoundProcessing->SilenceListeningTime(), c.silentBuffers);
        EXPECT_EQ(controller.audioInputAvailable(), c.microphone);
        EXPECT_EQ(rig.category(), c.category);
        EXPECT_TRUE(rig.session().isActive());
        EXPECT_EQ(AudioSessionListener::sharedListener().delegate(), &controller);
        EXPECT_EQ(controller.player().mRecorder, &controller.recorder());
        EXPECT_EQ(controller.player().DataFormat(), AQRecorder::GetRecordingAudioFormat());
        defaults.removeObjectForKey(SpeakHereController::kSilenceSettingKey);
    }
    EXPECT_EQ(AudioSessionListener::sharedListener().delegate(), nullptr);
}

TEST(SpeakHereControllerTest, SoundStaysOnTheLoudspeakerWhereTheRouteWouldLeaveIt) {
    struct Case {
        const char* model;
        bool receiver;
        AudioOutputPort plugged;
        std::string routeWhenPlugged;
    };
    const Case cases[] = {
        {"x86_64", false, AudioOutputPort::Headset, "HeadsetInOut"},
        {"iPhone2,1", true, AudioOutputPort::Headset, "HeadsetInOut"},
        {"iPhone2,1", true, AudioOutputPort::Headphones, "HeadphonesAndMicrophone"},
        {"iPod2,1", false, AudioOutputPort::Headset,
         "SpeakerAndMicrophone"}, // early iPod: kept on the speaker
        {"iPod3,1", false, AudioOutputPort::Headset, "SpeakerAndMicrophone"},
        {"iPod4,1", false, AudioOutputPort::Headset, "HeadsetInOut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + (c.receiver ? " with receiver" : ""));
        ControllerRig rig;
        ModelOverride model(c.model);
        rig.session().setHasReceiver(c.receiver);
        SpeakHereController controller;
        EXPECT_EQ(rig.route(), "SpeakerAndMicrophone"); // a phone's earpiece is overridden at once
        rig.session().setOutputPort(c.plugged);
        rig.runFor(0.01);
        EXPECT_EQ(rig.route(), c.routeWhenPlugged);
        rig.session().setOutputPort(AudioOutputPort::BuiltIn);
        rig.runFor(0.01);
        EXPECT_EQ(rig.route(), "SpeakerAndMicrophone");
    }
}

TEST(SpeakHereControllerTest, MicrophoneComingAndGoingSwitchesTheCategoryAndTellsTheDelegate) {
    ControllerRig rig;
    rig.session().setHasReceiver(true);
    SpeakHereController controller;
    CountingDelegate delegate;
    controller.setDelegate(&delegate);

    rig.device.backend->setInputAvailable(false);
    EXPECT_TRUE(delegate.reports.empty()); // delivered later, from the main loop
    rig.runFor(0.01);
    EXPECT_EQ(delegate.reports, std::vector<bool>{false});
    EXPECT_FALSE(controller.audioInputAvailable());
    EXPECT_EQ(rig.category(), AudioSessionCategory::MediaPlayback);
    EXPECT_EQ(rig.route(), "Speaker");
    EXPECT_TRUE(rig.session().isActive());

    rig.device.backend->setInputAvailable(true);
    rig.runFor(0.01);
    EXPECT_EQ(delegate.reports, (std::vector<bool>{false, true}));
    EXPECT_TRUE(controller.audioInputAvailable());
    EXPECT_EQ(rig.category(), AudioSessionCategory::PlayAndRecord);
    EXPECT_EQ(rig.route(), "SpeakerAndMicrophone"); // the earpiece overridden again

    // A controller that is gone hears nothing more.
    controller.setDelegate(nullptr);
    {
        SpeakHereController gone;
        gone.setDelegate(&delegate);
    }
    rig.device.backend->setInputAvailable(false);
    rig.runFor(0.01);
    EXPECT_EQ(delegate.reports.size(), 2u);
}

TEST(SpeakHereControllerTest, InterruptionEndsListeningForGoodButPlayingResumes) {
    ControllerRig rig;
    SpeakHereController controller;
    playertest::PlaybackNotices notices;

    controller.record();
    ASSERT_TRUE(controller.recorder().mIsRunning);
    rig.session().beginInterruption();
    rig.runFor(0.05);
    EXPECT_FALSE(controller.recorder().mIsRunning);
    EXPECT_FALSE(rig.session().isActive());
    rig.session().endInterruption();
    rig.runFor(0.05);
    EXPECT_FALSE(controller.recorder().mIsRunning);
    EXPECT_TRUE(notices.names().empty());

    const Samples chorus = playertest::speakTone(*controller.recorder().mSoundProcessing);
    controller.setupPlayerWithRecordBuffer();
    controller.play();
    rig.runFor(0.3);
    rig.session().beginInterruption();
    rig.runFor(0.05);
    rig.session().endInterruption();
    rig.runFor(static_cast<double>(chorus.size()) / 11025);
    const auto seen = notices.all();
    ASSERT_EQ(notices.names(), (std::vector<std::string>{"playbackQueueResumed", "playbackQueueStarted",
                                                         "playbackQueueStopped", "playbackQueueResumed",
                                                         "playbackQueueStopped"}));
    EXPECT_EQ(seen[2].sender, &controller); // the interruption's notice
    EXPECT_EQ(seen[3].sender, &controller);
    EXPECT_EQ(seen[4].sender, &controller.player()); // the chorus ended
    // Resuming a queue that still held its buffers neither repeats nor skips a sample.
    EXPECT_TRUE(playertest::heardExactly(chorus, rig.speaker()));
}

TEST(SpeakHereControllerTest, SessionFailuresArePrintedAndSetUpGoesOn) {
    struct Case {
        const char* name;
        AudioSessionCall call;
        int count;
        std::string printed;
        std::function<void(ControllerRig&, SpeakHereController&)> check;
    };
    const Case cases[] = {
        {"initialisation", AudioSessionCall::Initialize, 1, "ERROR INITIALIZING AUDIO SESSION! -1234\n",
         [](ControllerRig& rig, SpeakHereController& controller) {
             AudioSessionCategory category{};
             EXPECT_EQ(rig.session().getCategory(category), plat::kAudioSessionNotInitializedError);
             EXPECT_FALSE(rig.session().isActive());
             EXPECT_FALSE(controller.audioInputAvailable());
             EXPECT_NE(AudioSessionListener::sharedListener().delegate(), &controller);
         }},
        {"category", AudioSessionCall::SetCategory, 1, "couldn't set audio category!\n",
         [](ControllerRig& rig, SpeakHereController&) {
             EXPECT_EQ(rig.category(), AudioSessionCategory::SoloAmbientSound);
             EXPECT_TRUE(rig.session().isActive());
         }},
        {"input availability", AudioSessionCall::GetInputAvailable, 2,
         "ERROR GETTING INPUT AVAILABILITY! -1234\n",
         [](ControllerRig& rig, SpeakHereController& controller) {
             EXPECT_EQ(rig.category(), AudioSessionCategory::MediaPlayback);
             EXPECT_FALSE(controller.audioInputAvailable());
         }},
        {"listeners", AudioSessionCall::AddPropertyListener, 2,
         "ERROR ADDING AUDIO SESSION PROP LISTENER! -1234\nERROR ADDING AUDIO SESSION PROP LISTENER! -1234\n",
         [](ControllerRig& rig, SpeakHereController& controller) {
             CountingDelegate delegate;
             controller.setDelegate(&delegate);
             rig.device.backend->setInputAvailable(false);
             rig.runFor(0.01);
             EXPECT_TRUE(delegate.reports.empty());
             controller.setDelegate(nullptr);
         }},
        {"speaker override", AudioSessionCall::SetOverrideAudioRoute, 1,
         "ERROR SETTING AUDIO OUTPUT ROUTE! -1234\n",
         [](ControllerRig& rig, SpeakHereController&) {
             EXPECT_EQ(rig.route(), "ReceiverAndMicrophone");
             rig.runFor(0.01); // the route change of the category brings a second try
             EXPECT_EQ(rig.route(), "SpeakerAndMicrophone");
         }},
        {"activation", AudioSessionCall::SetActive, 3, "",
         [](ControllerRig& rig, SpeakHereController&) { EXPECT_FALSE(rig.session().isActive()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerRig rig;
        rig.session().setHasReceiver(true);
        rig.session().failNext(c.call, -1234, c.count);
        testing::internal::CaptureStderr();
        SpeakHereController controller;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
        c.check(rig, controller);
        // Listening works all the same.
        controller.record();
        EXPECT_EQ(controller.recorder().mIsRunning, rig.device.backend->inputAvailable());
        controller.record();
    }
}

TEST(SpeakHereControllerTest, PlayTogglesAndReportsAStartThatFails) {
    ControllerRig rig;
    SpeakHereController controller;
    playertest::PlaybackNotices notices;
    playertest::speakTone(*controller.recorder().mSoundProcessing);

    controller.setupPlayerWithRecordBuffer();
    controller.play();
    EXPECT_TRUE(controller.player().WasQueueStarted());
    rig.runFor(0.3);
    EXPECT_EQ(controller.player().mIsRunning, 1u);
    controller.play(); // running: stop and let go
    EXPECT_EQ(controller.player().mIsRunning, 0u);
    EXPECT_FALSE(controller.player().HasQueue());
    EXPECT_EQ(controller.recorder().mInputGate.buffersToSkip(), AQPlayer::kBuffersToSkipAfterStop);
    EXPECT_EQ(notices.names(), (std::vector<std::string>{"playbackQueueResumed", "playbackQueueStarted",
                                                         "playbackQueueStopped"}));

    notices.clear();
    controller.setupPlayerWithRecordBuffer();
    rig.device.backend->failNextStarts(plat::AudioDirection::Output, 1);
    testing::internal::CaptureStderr();
    controller.play();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR STARTING AUDIO QUEUE! -66681\n");
    EXPECT_FALSE(controller.player().WasQueueStarted());
    rig.runFor(0.3);
    EXPECT_TRUE(notices.names().empty());
}

TEST(SpeakHereControllerTest, RecordTogglesListeningAndDescribesTheFormat) {
    ControllerRig rig;
    SpeakHereController controller;
    controller.record();
    EXPECT_TRUE(controller.recorder().mIsRunning);
    EXPECT_EQ(controller.recorder().FileName(), SpeakHereController::dataFilePath("recordedFile.caf"));
    EXPECT_EQ(controller.fileDescription(), "(1 ch. lpcm @ 11025 Hz)");
    controller.record();
    EXPECT_FALSE(controller.recorder().mIsRunning);
    EXPECT_EQ(SpeakHereController::OSTypeToStr(0x0a5c4142), "\\x0a\\x5cAB");
    EXPECT_EQ(SpeakHereController::OSTypeToStr(0x706c6172), "plar");
}

// Each flag the main screen polls shows in the snapshot under its own name, and in no other field.
TEST(SpeakHereControllerTest, SnapshotShowsEachPolledFlagUnderItsName) {
    ControllerRig rig;
    SpeakHereController controller;
    AQRecorder& recorder = controller.recorder();
    SoundProcessing& processing = *recorder.mSoundProcessing;
    AQPlayer& player = controller.player();
    using Snapshot = SpeakHereController::Snapshot;
    // Every field of a snapshot, as numbers, by name.
    auto fields = [](const Snapshot& s) {
        return std::map<std::string, double>{
            {"recorder.mIsRunning", s.recorder.mIsRunning},
            {"recorder.mStoppedOnError", s.recorder.mStoppedOnError},
            {"recorder.mProcessingFlushed", s.recorder.mProcessingFlushed},
            {"recorder.mInputMuted", s.recorder.mInputMuted},
            {"processing.mSpeechStarted", s.processing.mSpeechStarted},
            {"processing.mProcessingDone", s.processing.mProcessingDone},
            {"processing.mDebugPD", s.processing.mDebugPD},
            {"processing.mDebugPS", s.processing.mDebugPS},
            {"player.mIsRunning", s.player.mIsRunning},
            {"player.mStartRequested", s.player.mStartRequested},
            {"player.mLoopSectionActive", s.player.mLoopSectionActive},
        };
    };
    struct Case {
        const char* field;
        double value;
        std::function<void(bool)> set; // raises (true) or lowers (false) the engine's flag
    };
    const Case cases[] = {
        {"recorder.mIsRunning", 1, [&](bool on) { recorder.mIsRunning = on; }},
        {"recorder.mStoppedOnError", 1, [&](bool on) { recorder.mStoppedOnError = on; }},
        {"recorder.mProcessingFlushed", 1, [&](bool on) { recorder.mProcessingFlushed = on; }},
        {"recorder.mInputMuted", 1, [&](bool on) { recorder.mInputGate.setInputMuted(on); }},
        {"processing.mSpeechStarted", 1, [&](bool on) { processing.mSpeechStarted = on; }},
        {"processing.mProcessingDone", 1, [&](bool on) { processing.mProcessingDone = on; }},
        {"processing.mDebugPD", 7, [&](bool on) { processing.mDebugPD = on ? 7 : 0; }},
        {"processing.mDebugPS", 2.5, [&](bool on) { processing.mDebugPS = on ? 2.5f : 0.0f; }},
        {"player.mIsRunning", 1, [&](bool on) { player.mIsRunning = on ? 1 : 0; }},
        {"player.mStartRequested", 1, [&](bool on) { player.mStartRequested = on; }},
        {"player.mLoopSectionActive", 1, [&](bool on) { player.mLoopSectionActive = on; }},
    };
    const std::map<std::string, double> idle = fields(controller.snapshot());
    for (const auto& [name, value] : idle)
        EXPECT_EQ(value, 0) << name;
    ASSERT_EQ(std::size(cases), idle.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        c.set(true);
        std::map<std::string, double> expected = idle;
        expected.at(c.field) = c.value;
        EXPECT_EQ(fields(controller.snapshot()), expected);
        c.set(false);
        EXPECT_EQ(fields(controller.snapshot()), idle);
    }
}

// The main screen's requests write the engine's flags as the input queue expects them.
TEST(SpeakHereControllerTest, RequestsWriteTheFlagsTheInputQueueTakesUp) {
    ControllerRig rig;
    SpeakHereController controller;
    AQRecorder& recorder = controller.recorder();
    SoundProcessing& processing = *recorder.mSoundProcessing;
    EXPECT_EQ(&controller.speechProcessor(), &processing);

    // Dropping the utterance: the buffers go at the next input buffer, the flags at once.
    recorder.mProcessingFlushed = true;
    processing.mProcessingDone = true;
    processing.mSpeechStarted = true;
    controller.requestClearProcessingBuffer();
    EXPECT_TRUE(processing.mClearRequested);
    SpeakHereController::Snapshot engine = controller.snapshot();
    EXPECT_FALSE(engine.recorder.mProcessingFlushed);
    EXPECT_FALSE(engine.processing.mProcessingDone);
    EXPECT_TRUE(engine.processing.mSpeechStarted) << "cleared by the input queue with the buffers";

    controller.setInputMuted(true);
    EXPECT_TRUE(recorder.mInputGate.inputMuted());
    controller.setInputMuted(false);
    EXPECT_FALSE(recorder.mInputGate.inputMuted());

    controller.setVoicesCount(9);
    EXPECT_EQ(processing.VoicesCount(), SoundProcessing::kMaxVoices);
    controller.setVoicesCount(3);
    EXPECT_EQ(processing.VoicesCount(), 3);
    controller.setSoundMode(2);
    EXPECT_EQ(processing.SoundMode(), 2);

    struct Receiver : TalkLevelReceiver {
        void setAudioChunks(const int*, int, int) override {}
    } receiver;
    controller.setTalkLevelReceiver(&receiver);
    EXPECT_EQ(processing.mAnimationTarget.load(), &receiver);
    {
        const auto lock = controller.lockTalkLevels();
        EXPECT_EQ(lock.mutex(), &receiver.talkLevelsMutex());
        EXPECT_TRUE(lock.owns_lock());
    }
    controller.setTalkLevelReceiver(nullptr);
    EXPECT_EQ(processing.mAnimationTarget.load(), nullptr);
}

// The player loaded through the controller plays a sound file or a take's audio, bit for bit.
TEST(SpeakHereControllerTest, PlayerLoadsAFileOrATake) {
    const Samples samples = playertest::noise(9000);
    AnimRecording take;
    take.addAudio(samples.data(), static_cast<int32_t>(samples.size()));
    struct Case {
        const char* name;
        std::function<void(ControllerRig&, SpeakHereController&)> load;
    };
    const Case cases[] = {
        {"file",
         [&](ControllerRig& rig, SpeakHereController& c) { c.setupPlayerWithFile(rig.wav("f", samples)); }},
        {"take", [&](ControllerRig&, SpeakHereController& c) { c.setupPlayerWithTake(&take); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerRig rig;
        SpeakHereController controller;
        controller.record(); // the microphone's format
        controller.record();
        EXPECT_EQ(controller.recordFormat(), AQRecorder::GetRecordingAudioFormat());
        c.load(rig, controller);
        EXPECT_FALSE(controller.wasPlayQueueStarted());
        controller.play();
        EXPECT_TRUE(controller.wasPlayQueueStarted());
        rig.runFor(static_cast<double>(samples.size()) / 11025 + 0.5);
        EXPECT_FALSE(controller.wasPlayQueueStarted());
        EXPECT_TRUE(playertest::heardExactly(samples, rig.speaker()));
    }
}

// sox's rough frequency (from the zero crossings) of a mono 11025 Hz sound.
double roughFrequency(const std::string& dir, const std::string& name, const Samples& samples) {
    const std::string wav = audiotest::makeWav(dir, name, samples);
    FILE* out = popen(("sox " + audiotest::quoted(wav) + " -n stat 2>&1").c_str(), "r");
    if (!out) return 0.0;
    char line[256];
    double hz = 0.0;
    while (fgets(line, sizeof line, out))
        std::sscanf(line, "Rough frequency: %lf", &hz); // any run of spaces matches
    pclose(out);
    return hz;
}

// What the main screen does with the controller, polling every 0.1 s: when an utterance
// is ready, stop listening, load the player with it and start it; when the player has
// stopped, listen again.
class MainScreenPart {
  public:
    explicit MainScreenPart(SpeakHereController& controller) : controller_(controller) {
        controller_.setVoicesCount(2); // two characters
        controller_.record();
        timer_ = plat::RunLoop::main().scheduleTimer(0.1, true, [this](plat::Timer&) { poll(); });
    }
    ~MainScreenPart() { timer_->invalidate(); }
    const std::vector<Samples>& choruses() const { return choruses_; }

  private:
    void poll() {
        const SpeakHereController::Snapshot engine = controller_.snapshot();
        if (repeating_) {
            if (engine.player.mIsRunning || engine.player.mStartRequested) return;
            repeating_ = false;
            controller_.record();
            return;
        }
        if (!engine.recorder.mIsRunning || !engine.recorder.mProcessingFlushed) return;
        controller_.record();
        controller_.setupPlayerWithRecordBuffer();
        Samples chorus(AQRecorder::kProcessingCapacity + 2000);
        chorus.resize(static_cast<size_t>(
            controller_.speechProcessor().CopyBuffer(chorus.data(), static_cast<int>(chorus.size()))));
        choruses_.push_back(std::move(chorus));
        controller_.play();
        repeating_ = true;
    }

    SpeakHereController& controller_;
    std::shared_ptr<plat::Timer> timer_;
    bool repeating_ = false;
    std::vector<Samples> choruses_;
};

TEST(SpeakHereControllerTest, MainScreenCycleRepeatsTwoSpokenPhrasesAsPitchedChoruses) {
    const std::string dir = testenv::makeScratchDir("phrases");
    const std::string first = speechfixtures::makeSpeech(dir, "first", "hello little bacteria", 1.0, 5.0);
    const std::string second = speechfixtures::makeSpeech(dir, "second", "can you hear me", 0.0, 3.0);
    VirtualAudioBackend::Config config;
    config.microphoneFile = dir + "/microphone.wav";
    speechfixtures::run("sox " + speechfixtures::quoted(first) + " " + speechfixtures::quoted(second) + " " +
                        speechfixtures::quoted(config.microphoneFile));
    const Samples microphone = speechfixtures::readWav(config.microphoneFile);
    ControllerRig rig(config);
    playertest::PlaybackNotices notices;
    SpeakHereController controller;
    {
        MainScreenPart screen(controller);
        rig.runFor(static_cast<double>(microphone.size()) / 11025 + 2.0);
        ASSERT_EQ(screen.choruses().size(), 2u);
        EXPECT_TRUE(controller.recorder().mIsRunning); // listening again
        EXPECT_EQ(playertest::takeAudio(), screen.choruses()[1]);

        // The speaker: two choruses with silence around them, each exactly as read out.
        const Samples heard = rig.speaker();
        std::vector<size_t> sounding;
        for (size_t i = 0; i < heard.size(); ++i)
            if (heard[i] != 0) sounding.push_back(i);
        ASSERT_FALSE(sounding.empty());
        size_t split = 0;
        for (size_t k = 1; k < sounding.size(); ++k)
            if (sounding[k] - sounding[k - 1] > 11025) split = (sounding[k] + sounding[k - 1]) / 2;
        ASSERT_GT(split, 0u);
        const Samples firstHalf(heard.begin(), heard.begin() + static_cast<long>(split));
        const Samples secondHalf(heard.begin() + static_cast<long>(split), heard.end());
        EXPECT_TRUE(playertest::heardExactly(screen.choruses()[0], firstHalf));
        EXPECT_TRUE(playertest::heardExactly(screen.choruses()[1], secondHalf));

        // Higher than the voice it repeats.
        const Samples firstPhrase = speechfixtures::readWav(first);
        const double voice = roughFrequency(dir, "voice", firstPhrase);
        const double repeated = roughFrequency(dir, "repeated", screen.choruses()[0]);
        EXPECT_GT(voice, 50.0);
        EXPECT_GT(repeated, 1.2 * voice);
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 2; ++i)
        expected.insert(expected.end(),
                        {"playbackQueueResumed", "playbackQueueStarted", "playbackQueueStopped"});
    EXPECT_EQ(notices.names(), expected);
}

TEST(AQSoundPlayerTest, PlaysAFileAndTogglesWithoutTouchingTheMicrophone) {
    ControllerRig rig;
    ASSERT_EQ(rig.session().initialize({}), 0);
    const Samples samples = playertest::noise(9000);
    const std::string file = audiotest::makeWav(rig.dir, "sound", samples);
    playertest::PlaybackNotices notices;
    {
        AQSoundPlayer player;
        EXPECT_TRUE(player.audioSessionActive());
        EXPECT_EQ(AudioSessionListener::sharedListener().delegate(), &player);
        EXPECT_EQ(rig.category(), AudioSessionCategory::PlayAndRecord);
        player.playSoundFromFile(file, 0.5f);
        rig.runFor(0.1);
        EXPECT_EQ(player.player().mIsRunning, 1u);
        player.playToggle(); // stops
        EXPECT_EQ(player.player().mIsRunning, 0u);
        player.playSoundFromFile(file);
        rig.runFor(2.0);
        EXPECT_EQ(playertest::takeAudio(), samples);
    }
    EXPECT_FALSE(rig.session().isActive());
    EXPECT_EQ(AudioSessionListener::sharedListener().delegate(), nullptr);
    EXPECT_EQ(notices.names(), (std::vector<std::string>{"playbackQueueResumed", "playbackQueueStarted",
                                                         "playbackQueueStopped", "playbackQueueResumed",
                                                         "playbackQueueStarted", "playbackQueueStopped"}));
}

} // namespace
