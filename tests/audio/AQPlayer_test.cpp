// The player on the virtual sound device: each source heard bit for bit in the speaker
// file and kept by the take, the start and stop notices, sounds mixed in and ending,
// the microphone's gate around the playing, and the failures it recovers from.
#include "audio/AQPlayer.h"
#include "audio/AQPlayerFile.h"
#include "audio/AQRecorder.h"
#include "tests/audio/PlayerTestSupport.h"
#include "tests/platform/audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using plat::VirtualAudioBackend;
using playertest::Samples;

namespace {

const plat::CAStreamBasicDescription kFormat = AQRecorder::GetRecordingAudioFormat();

using Rig = playertest::SpeakerRig;

TEST(AQPlayerTest, EverySourceIsHeardBitForBitAndKeptByTheTake) {
    const Samples samples = playertest::noise(14000); // not a whole number of buffers
    struct Case {
        const char* name;
        std::function<Samples(Rig&, AQPlayer&)> load; // returns what should be heard
    };
    AnimRecording recorded;
    recorded.addAudio(samples.data(), static_cast<int32_t>(samples.size()));
    SoundProcessing processing(AQRecorder::kProcessingCapacity, AQRecorder::kProcessingChunk);
    processing.SetVoicesCount(4);
    const Samples chorus = playertest::speakTone(processing);
    const Case cases[] = {
        {"a WAV file made by sox",
         [&](Rig& rig, AQPlayer& player) {
             player.CreateQueueForFile(rig.wav("source", samples));
             return samples;
         }},
        {"a take's audio",
         [&](Rig&, AQPlayer& player) {
             player.CreateQueueForAnimRecordingBuffer(&recorded, kFormat);
             return samples;
         }},
        {"the chorus",
         [&](Rig&, AQPlayer& player) {
             player.CreateQueueForSoundProcessingBuffer(&processing, kFormat);
             return chorus;
         }},
    };
    ASSERT_GT(chorus.size(), 11025u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        playertest::PlaybackNotices notices;
        AQPlayer player;
        const Samples expected = c.load(rig, player);
        ASSERT_TRUE(player.HasQueue());

        rig.runFor(0.25); // the device's clock moves on before the start
        const double startedAt = rig.device.loop.now();
        ASSERT_EQ(player.StartQueue(false), 0);
        EXPECT_TRUE(player.mStartRequested);
        EXPECT_EQ(player.mIsRunning, 0u);
        EXPECT_TRUE(player.WasQueueStarted());

        rig.runFor(0.01);
        EXPECT_FALSE(player.mStartRequested);
        EXPECT_EQ(player.mIsRunning, 1u);
        EXPECT_TRUE(player.WasQueueStarted());

        rig.runFor(static_cast<double>(expected.size()) / 11025 + 0.5);
        EXPECT_EQ(player.mIsRunning, 0u);
        EXPECT_FALSE(player.WasQueueStarted());
        EXPECT_TRUE(player.mIsDone);

        const auto seen = notices.all();
        ASSERT_EQ(notices.names(),
                  (std::vector<std::string>{"playbackQueueStarted", "playbackQueueStopped"}));
        EXPECT_EQ(seen[0].sender, &player);
        EXPECT_EQ(seen[0].reported, seen[0].time); // the time of the report
        EXPECT_GE(seen[0].reported, startedAt);
        EXPECT_LT(seen[0].reported, startedAt + 0.1);
        EXPECT_GT(seen[1].time, seen[0].time + static_cast<double>(expected.size()) / 11025 - 0.01);

        EXPECT_TRUE(playertest::heardExactly(expected, rig.speaker()));
        EXPECT_EQ(playertest::takeAudio(), expected);
    }
}

TEST(AQPlayerTest, SoundsReplaceTheVoiceThenMixAndEndByThemselves) {
    Rig rig;
    playertest::PlaybackNotices notices;
    AQPlayer player;
    const Samples voice = playertest::constant(1000, 22050);
    const Samples first = playertest::constant(8000, 6615);
    const Samples second = playertest::constant(4000, 11025);
    player.CreateQueueForFile(rig.wav("voice", voice));
    ASSERT_EQ(player.StartQueue(false), 0);
    rig.runFor(0.5);

    // The first sound cuts the voice off: silence plus the sound.
    auto sound1 = AQPlayerFile::initWithPath(rig.wav("first", first));
    player.AddFile(sound1);
    EXPECT_EQ(player.MixedFileCount(), 1u);
    rig.runFor(0.2);
    // The second one joins it.
    auto sound2 = AQPlayerFile::initWithPath(rig.wav("second", second));
    player.AddFile(sound2);
    EXPECT_EQ(player.MixedFileCount(), 2u);
    EXPECT_TRUE(player.mIsRunning);

    rig.runFor(0.5); // the first ends; it stays listed while the second still sounds
    EXPECT_TRUE(sound1->isDone());
    EXPECT_FALSE(sound2->isDone());
    EXPECT_EQ(player.MixedFileCount(), 2u);
    rig.runFor(1.5); // the second ends: an empty buffer drops both and the queue stops
    EXPECT_TRUE(sound2->isDone());
    EXPECT_EQ(player.MixedFileCount(), 0u);
    EXPECT_EQ(player.mIsRunning, 0u);
    // The voice's queue was let go, not stopped: one stop, for the sounds' queue.
    EXPECT_EQ(notices.names(), (std::vector<std::string>{"playbackQueueStarted", "playbackQueueStarted",
                                                         "playbackQueueStopped"}));

    const Samples heard = rig.speaker();
    std::vector<playertest::Run> sounding;
    for (const playertest::Run& run : playertest::runsOf(heard))
        if (run.value != 0) sounding.push_back(run);
    ASSERT_EQ(sounding.size(), 4u);
    const int16_t both = AQPlayerFile::mixAudioSamples(8000, 4000);
    EXPECT_EQ(sounding[0].value, 1000);
    EXPECT_LT(sounding[0].length, voice.size() / 2); // cut off
    EXPECT_EQ(sounding[1].value, 8000);
    EXPECT_EQ(sounding[2].value, both);
    EXPECT_EQ(sounding[3].value, 4000);
    EXPECT_EQ(sounding[1].length + sounding[2].length, first.size());
    EXPECT_EQ(sounding[2].length + sounding[3].length, second.size());

    // The take kept what the sounds' queue played, from its start.
    Samples mixed(sounding[1].length, 8000);
    mixed.insert(mixed.end(), sounding[2].length, both);
    mixed.insert(mixed.end(), sounding[3].length, 4000);
    EXPECT_EQ(playertest::takeAudio(), mixed);
}

TEST(AQPlayerTest, RemovingTheLastSoundStopsTheQueueAtOnce) {
    Rig rig;
    playertest::PlaybackNotices notices;
    AQPlayer player;
    auto sound = AQPlayerFile::initWithPath(rig.wav("long", playertest::constant(3000, 33075)));
    auto stranger = AQPlayerFile::initWithPath(rig.wav("other", playertest::constant(5, 100)));
    player.SetDataFormat(kFormat);
    player.AddFile(sound);
    rig.runFor(0.5);
    ASSERT_EQ(player.mIsRunning, 1u);

    player.RemoveFile(stranger); // not in the list: nothing changes
    EXPECT_EQ(player.MixedFileCount(), 1u);
    EXPECT_EQ(player.mIsRunning, 1u);

    const double removedAt = rig.device.loop.now();
    player.RemoveFile(sound);
    EXPECT_EQ(player.MixedFileCount(), 0u);
    EXPECT_EQ(player.mIsRunning, 0u); // stopped before RemoveFile returned
    EXPECT_EQ(notices.names(), (std::vector<std::string>{"playbackQueueStarted", "playbackQueueStopped"}));
    player.RemoveFile(sound);
    rig.runFor(0.5);

    const Samples heard = rig.speaker();
    // The device block under way when it was removed was already rendered.
    const size_t period = VirtualAudioBackend::Config{}.periodFrames;
    const size_t removedFrame = (static_cast<size_t>(removedAt * 11025) / period + 1) * period;
    for (size_t i = removedFrame; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], 0) << "sound after the removal at frame " << i;
    EXPECT_EQ(playertest::runsOf(Samples(heard.begin() + 1, heard.begin() + static_cast<long>(removedFrame)))
                  .back()
                  .value,
              3000);
}

TEST(AQPlayerTest, SoundsThatCannotPlayEndAtOnceAndTheMicrophoneComesBack) {
    Rig rig;
    const Samples good = playertest::constant(2500, 4000);
    const std::string goodFile = rig.wav("good", good);
    const std::string garbage = rig.dir + "/garbage.wav";
    audiotest::writeRaw(garbage, playertest::noise(500));
    audiotest::run("sox -n -r 11025 -c 2 -b 16 " + audiotest::quoted(rig.dir + "/stereo.wav") +
                   " synth 0.5 sine 440");
    audiotest::run("sox -n -r 22050 -c 1 -b 16 " + audiotest::quoted(rig.dir + "/fast.wav") +
                   " synth 0.5 sine 440");
    const std::string unplayable[] = {rig.dir + "/missing.wav", rig.dir + "/stereo.wav",
                                      rig.dir + "/fast.wav", garbage, ""};
    AQRecorder recorder;
    AQPlayer player;
    player.mRecorder = &recorder;
    player.SetDataFormat(kFormat);
    for (const std::string& path : unplayable) {
        SCOPED_TRACE(path);
        auto sound = AQPlayerFile::initWithPath(path);
        EXPECT_TRUE(sound->isDone());
        playertest::PlaybackNotices notices;
        player.AddFile(sound);
        EXPECT_TRUE(recorder.mInputGate.inputMuted());
        rig.runFor(0.2);
        EXPECT_EQ(player.mIsRunning, 0u);
        EXPECT_EQ(player.MixedFileCount(), 0u);
        EXPECT_EQ(notices.names(),
                  (std::vector<std::string>{"playbackQueueStarted", "playbackQueueStopped"}));
        EXPECT_EQ(recorder.mInputGate.buffersToSkip(), AQPlayer::kBuffersToSkipAfterStop);
    }

    // Beside a sound that plays, one that cannot is silent and leaves with it.
    auto broken = AQPlayerFile::initWithPath(rig.dir + "/stereo.wav");
    AnimRecording::resetSharedRecording();
    player.AddFile(AQPlayerFile::initWithPath(goodFile));
    player.AddFile(broken);
    rig.runFor(1.0);
    EXPECT_EQ(player.MixedFileCount(), 0u);
    EXPECT_EQ(playertest::takeAudio(), good);
}

TEST(AQPlayerTest, UnplayableFileSourcesArePrintedAndLeaveThePlayerIdle) {
    Rig rig;
    audiotest::run("sox -n -r 11025 -c 2 -b 16 " + audiotest::quoted(rig.dir + "/stereo.wav") +
                   " synth 0.5 sine 440");
    audiotest::run("sox -n -r 8000 -c 1 -b 16 " + audiotest::quoted(rig.dir + "/slow.wav") +
                   " synth 0.5 sine 440");
    const std::pair<std::string, std::string> cases[] = {
        {rig.dir + "/missing.wav", "Error: can't open file (-43)\n"},
        {rig.dir + "/stereo.wav", "Error: can't open file ('fmt?')\n"},
        {rig.dir + "/slow.wav", "Error: can't open file ('fmt?')\n"},
        {"", "can't parse file path\n"},
    };
    AQRecorder recorder;
    AQPlayer player;
    player.mRecorder = &recorder;
    for (const auto& [path, printed] : cases) {
        SCOPED_TRACE(path);
        player.CreateQueueForFile(rig.wav("fine", playertest::constant(100, 2000))); // replaced below
        ASSERT_TRUE(player.HasQueue());
        testing::internal::CaptureStderr();
        player.CreateQueueForFile(path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), printed);
        EXPECT_FALSE(player.HasQueue());
        // Starting the idle player fails, and leaves nothing waiting or muted for good.
        EXPECT_EQ(player.StartQueue(false), plat::kAudioParamError);
        EXPECT_FALSE(player.WasQueueStarted());
        EXPECT_EQ(recorder.mInputGate.buffersToSkip(), AQPlayer::kBuffersToSkipAfterStop);
    }
}

TEST(AQPlayerTest, EngineErrorsAtTheEntryPointsArePrintedAndLeaveThePlayerIdle) {
    Rig rig;
    const std::string file = rig.wav("sound", playertest::constant(700, 3000));
    AnimRecording recorded;
    SoundProcessing processing(1103 * 20, 2048);
    const std::pair<const char*, std::function<void(AQPlayer&)>> entries[] = {
        {"chorus", [&](AQPlayer& p) { p.CreateQueueForSoundProcessingBuffer(&processing, kFormat); }},
        {"take", [&](AQPlayer& p) { p.CreateQueueForAnimRecordingBuffer(&recorded, kFormat); }},
        {"file", [&](AQPlayer& p) { p.CreateQueueForFile(file); }},
        {"sound", [&](AQPlayer& p) { p.AddFile(AQPlayerFile::initWithPath(file)); }},
    };
    plat::installAudioBackend(nullptr); // a machine without a sound card
    for (const auto& [name, entry] : entries) {
        SCOPED_TRACE(name);
        AQRecorder recorder;
        AQPlayer player;
        player.mRecorder = &recorder;
        player.SetDataFormat(kFormat);
        testing::internal::CaptureStderr();
        entry(player);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: AudioQueueNew failed (-66678)\n");
        EXPECT_FALSE(player.HasQueue());
        EXPECT_EQ(player.MixedFileCount(), 0u);
        EXPECT_FALSE(player.WasQueueStarted());
        EXPECT_FALSE(recorder.mInputGate.inputMuted());
    }
    // A format the queues cannot take fails the same way.
    plat::installAudioBackend(rig.device.backend.get());
    AQPlayer player;
    testing::internal::CaptureStderr();
    player.CreateQueueForSoundProcessingBuffer(&processing,
                                               plat::CAStreamBasicDescription::linearPCM16(44100, 2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: AudioQueueNew failed ('fmt?')\n");
    EXPECT_FALSE(player.HasQueue());
}

TEST(AQPlayerTest, AFailedStartEndsThePlayingAndListeningComesBack) {
    Rig rig;
    AQRecorder recorder;
    AQPlayer player;
    player.mRecorder = &recorder;
    player.SetDataFormat(kFormat);
    const Samples chorus = playertest::speakTone(*recorder.mSoundProcessing);

    rig.device.backend->failNextStarts(plat::AudioDirection::Output, 1);
    player.CreateQueueForSoundProcessingBuffer(recorder.mSoundProcessing.get(), kFormat);
    EXPECT_EQ(player.StartQueue(false), plat::kAudioQueueCannotStartError);
    EXPECT_FALSE(player.mStartRequested);
    EXPECT_FALSE(player.WasQueueStarted());
    EXPECT_TRUE(player.mIsDone);
    EXPECT_EQ(recorder.mInputGate.buffersToSkip(), AQPlayer::kBuffersToSkipAfterStop);

    // The same queue starts the next time, from the beginning.
    AnimRecording::resetSharedRecording();
    ASSERT_EQ(player.StartQueue(false), 0);
    rig.runFor(static_cast<double>(chorus.size()) / 11025 + 0.5);
    EXPECT_FALSE(player.WasQueueStarted());
    EXPECT_EQ(playertest::takeAudio(), chorus);
    EXPECT_TRUE(playertest::heardExactly(chorus, rig.speaker()));
}

TEST(AQPlayerTest, ASoundWhoseStartFailsIsDroppedAndTheNextOnePlays) {
    Rig rig;
    AQPlayer player;
    player.SetDataFormat(kFormat);
    const std::string file = rig.wav("sound", playertest::constant(1234, 5000));
    rig.device.backend->failNextStarts(plat::AudioDirection::Output, 1);
    testing::internal::CaptureStderr();
    player.AddFile(AQPlayerFile::initWithPath(file));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR STARTING AUDIO QUEUE! -66681\n");
    EXPECT_EQ(player.MixedFileCount(), 0u);
    EXPECT_FALSE(player.WasQueueStarted());

    player.AddFile(AQPlayerFile::initWithPath(file));
    EXPECT_TRUE(player.WasQueueStarted());
    rig.runFor(1.0);
    EXPECT_EQ(playertest::takeAudio(), playertest::constant(1234, 5000));
}

// The gate as each microphone buffer leaves it: while the sound plays nothing is heard;
// after the stop buffers one and two are dropped and the third is processed (it carries
// out the clear the start asked for).
TEST(AQPlayerTest, MicrophoneIsMutedWhilePlayingAndHeardFromTheThirdBufferAfter) {
    Rig rig;
    AQRecorder recorder;
    AQPlayer player;
    player.mRecorder = &recorder;
    player.SetDataFormat(kFormat);
    recorder.StartRecord("recordedFile.caf");
    rig.runFor(0.35);
    ASSERT_FALSE(recorder.mInputGate.inputMuted());

    player.AddFile(AQPlayerFile::initWithPath(rig.wav("blip", playertest::constant(3000, 3000))));
    using State = std::tuple<int, bool, bool, bool>; // to skip, muted, clear pending, playing
    std::vector<State> states;
    for (int step = 0; step < 200; ++step) {
        const State now{recorder.mInputGate.buffersToSkip(), recorder.mInputGate.inputMuted(),
                        recorder.mSoundProcessing->mClearRequested.load(), player.mIsRunning != 0};
        if (states.empty() || states.back() != now) states.push_back(now);
        rig.runFor(0.005);
    }
    recorder.StopRecord();
    const std::vector<State> expected{
        {0, true, true, false},   // started, not yet reported running
        {0, true, true, true},    // playing: muted
        {3, true, true, false},   // stopped
        {2, true, true, false},   // first buffer dropped
        {1, true, true, false},   // second buffer dropped
        {0, false, false, false}, // third buffer processed
    };
    EXPECT_EQ(states, expected);
}

// A queue let go while it plays (or before it reported running) never reports its stop;
// the microphone must come back all the same.
TEST(AQPlayerTest, LettingAStartedQueueGoReopensTheMicrophone) {
    Rig rig;
    AQRecorder recorder;
    AQPlayer player;
    player.mRecorder = &recorder;
    const Samples chorus = playertest::speakTone(*recorder.mSoundProcessing);
    for (const double playFor : {0.3, 0.0}) {
        SCOPED_TRACE(playFor);
        player.CreateQueueForSoundProcessingBuffer(recorder.mSoundProcessing.get(), kFormat);
        ASSERT_EQ(player.StartQueue(false), 0);
        rig.runFor(playFor);
        EXPECT_TRUE(player.WasQueueStarted());
        EXPECT_EQ(recorder.mInputGate.buffersToSkip(), 0);
        player.DisposeQueue(true);
        EXPECT_FALSE(player.WasQueueStarted());
        EXPECT_EQ(recorder.mInputGate.buffersToSkip(), AQPlayer::kBuffersToSkipAfterStop);
    }
    // An idle player let go leaves the gate alone.
    player.CreateQueueForSoundProcessingBuffer(recorder.mSoundProcessing.get(), kFormat);
    recorder.mInputGate.muteForPlayback(); // muted, nothing to skip
    player.DisposeQueue(true);
    EXPECT_EQ(recorder.mInputGate.buffersToSkip(), 0);
    EXPECT_TRUE(recorder.mInputGate.inputMuted());
}

TEST(AQPlayerFileTest, MixingAddsLikeLoudnessAndSaturates) {
    struct Case {
        int16_t x, y, mixed;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0, 1234, 1234},
        {-20000, 0, -20000},
        {32767, 0, 32767},
        {16384, 16384, 24576},
        {32767, 32767, 32767},
        {16384, -16384, 8192},
        {-32768, -32768, -32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AQPlayerFile::mixAudioSamples(c.x, c.y), c.mixed) << c.x << " + " << c.y;
    }
    Samples into{0, 100, 32767}, from{5, 0, 32767};
    AQPlayerFile::mixTwoBuffers(into.data(), from.data(), 3);
    EXPECT_EQ(into, (Samples{5, 100, 32767}));
}

} // namespace
