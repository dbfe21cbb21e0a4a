// The listen-then-repeat cycle of the whole application, headless on the virtual clock: a
// phrase spoken by espeak-ng as the microphone, two characters on screen, the chorus read
// back from the speaker file.
#include "animation/AnimationFrameRecorder.h"
#include "animation/TalkAnimation.h"
#include "platform/foundation/Clock.h"
#include "tests/app/HeadlessToy.h"
#include "tests/app/PitchShift.h"

#include <gtest/gtest.h>

#include <map>

using namespace toytest;

namespace {

constexpr double kInputBuffer = 1103.0; // frames of one 0.1 s microphone buffer
constexpr double kDevicePeriod = 512.0 / kRate;

// Seconds since the launch at which the microphone buffer holding sample `index` ends
// (the microphone starts with the launch).
double bufferEndOf(long index) {
    return std::ceil(double(index + 1) / kInputBuffer) * kInputBuffer / kRate;
}

// `file` with a 20 ms 1 kHz click mixed in at `seconds`.
std::string withClick(const std::string& file, double seconds, const std::string& dir) {
    const std::string click = dir + "/click.wav", out = dir + "/clicked.wav";
    speechfixtures::run("mkdir -p " + dir);
    speechfixtures::run("sox -n -r 11025 -c 1 -b 16 " + click + " synth 0.02 sine 1000 vol 0.8 pad " +
                        std::to_string(seconds) + " 0");
    speechfixtures::run("sox -m -v 1 " + file + " -v 1 " + click + " -b 16 " + out);
    return out;
}

TEST(ListenThenRepeat, TwoCharactersRepeatAPhraseAsAHigherFasterChorus) {
    HeadlessToy toy({phrases().one});
    ASSERT_EQ(toy.screen().arrBacteria().size(), 2u);
    // By hundredths of a second.
    std::map<int, std::string> statuses;
    std::map<int, bool> listening;
    toy.every(0.05, 0.0, 7.0, [&](double t) {
        statuses[int(std::lround(t * 100))] = toy.status();
        listening[int(std::lround(t * 100))] = toy.screen().audioController()->recorder().mIsRunning;
    });
    toy.runUntil(7.5);

    const Samples mic = speechfixtures::readWav(phrases().one);
    const Samples out = toy.speaker();
    const Span said = loudSpan(mic);
    ASSERT_GT(said.first, 0);
    ASSERT_EQ(toy.outputStarts().size(), 1u) << "one repeat";
    ASSERT_EQ(toy.outputStops().size(), 1u);
    const double start = toy.outputStarts()[0], stop = toy.outputStops()[0];

    // Silent until the utterance is over: the rest of the last buffer with speech, five
    // silent buffers, the flush buffer, then the poll.
    const double lastSpeechBuffer = bufferEndOf(said.end - 1);
    EXPECT_GE(start - lastSpeechBuffer, 0.6);
    EXPECT_LE(start - lastSpeechBuffer, 0.8);
    EXPECT_EQ(peakOf(out, 0, long(start * kRate)), 0) << "nothing plays before the repeat";

    // The voice comes after the transformed buffer before the speech and the main voice's
    // 200-sample delay, faster by 15 %.
    const Span heard = loudSpan(out);
    ASSERT_GT(heard.first, 0);
    EXPECT_GE(heard.first / kRate - start, 0.1);
    EXPECT_LE(heard.first / kRate - start, 0.2);
    EXPECT_LE(heard.end / kRate, stop);
    const double laterVoice = (648.0 - 200.0) / kRate; // the second voice ends this much later
    EXPECT_NEAR((heard.seconds() - laterVoice) / (said.seconds() / 1.15), 1.0, 0.05)
        << "said " << said.seconds() << " s, heard " << heard.seconds() << " s";
    EXPECT_GE(peakOf(out), 20000);
    EXPECT_LE(peakOf(out), 25000);

    // Two voices: +6 semitones at a 15 % faster rate (x1.63) and +10 semitones likewise (x2.05).
    const auto curve = pitchshift::correlation(pitchshift::spectrum(mic, said.first, said.end),
                                               pitchshift::spectrum(out, heard.first, heard.end), 18);
    const double mainVoice = pitchshift::semitones(std::pow(2.0, 6.0 / 12) * 1.15);
    const double highVoice = pitchshift::semitones(std::pow(2.0, 10.0 / 12) * 1.15);
    const size_t best = size_t(std::max_element(curve.begin(), curve.end()) - curve.begin());
    EXPECT_NEAR(double(best) / pitchshift::kBinsPerSemitone, mainVoice, 0.5) << "the main voice leads";
    EXPECT_GT(pitchshift::at(curve, highVoice), pitchshift::at(curve, (mainVoice + highVoice) / 2) + 0.05)
        << "the higher voice shows as a peak of its own";
    EXPECT_GT(pitchshift::at(curve, highVoice), pitchshift::at(curve, highVoice + 2.0) + 0.2);
    EXPECT_LT(pitchshift::at(curve, 0.0), 0.3) << "nothing stays at the speaker's pitch";

    // Listening before, playing during, listening again after.
    EXPECT_EQ(statuses[100], "Listening...");
    for (auto& [t, text] : statuses) {
        const double seconds = t / 100.0;
        if (seconds > start + 0.15 && seconds < stop - 0.05) {
            EXPECT_EQ(text, "Playing...") << "at " << seconds;
        }
        if (seconds > start && seconds < stop) {
            EXPECT_FALSE(listening[t]) << "at " << seconds;
        }
    }
    EXPECT_TRUE(listening[int(std::lround((stop + 0.2) * 100 / 5) * 5)]) << "the microphone is back on";
    EXPECT_EQ(statuses[700], "Listening...");
    EXPECT_EQ(toy.screen().currAnimation(), nullptr);
}

TEST(ListenThenRepeat, NeitherTheChorusEchoNorAClickJustAfterItIsRepeated) {
    // Where the output stops for this phrase (the runs are deterministic).
    double stop = 0;
    {
        HeadlessToy toy({phrases().one});
        toy.runUntil(7.0);
        ASSERT_EQ(toy.outputStops().size(), 1u);
        stop = toy.outputStops()[0];
    }
    const std::string dir = testenv::makeScratchDir("clicks");
    struct Case {
        const char* what;
        HeadlessToy::Options options;
        size_t repeats;
    } cases[] = {
        {"acoustic loopback at 0.1 s", {phrases().one, true, 0.1}, 1},
        {"a click 50 ms after the output stops", {withClick(phrases().one, stop + 0.05, dir + "/a")}, 1},
        {"the same click a second later is heard", {withClick(phrases().one, stop + 1.0, dir + "/b")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessToy toy(c.options);
        toy.runUntil(10.0);
        EXPECT_EQ(toy.outputStarts().size(), c.repeats);
        EXPECT_TRUE(toy.screen().audioController()->recorder().mIsRunning) << "listening at the end";
    }
}

TEST(ListenThenRepeat, ASecondPhraseIsRepeatedToo) {
    HeadlessToy toy({phrases().two});
    toy.runUntil(13.5);
    const Samples mic = speechfixtures::readWav(phrases().two);
    const Samples out = toy.speaker();
    const std::vector<Span> said = soundsIn(mic), heard = soundsIn(out);
    ASSERT_EQ(said.size(), 2u);
    ASSERT_EQ(heard.size(), 2u);
    ASSERT_EQ(toy.outputStarts().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_GT(heard[i].first, said[i].end) << "repeat " << i << " follows its phrase";
        EXPECT_NEAR(heard[i].seconds(), heard[0].seconds(), 0.05);
    }
}

TEST(ListenThenRepeat, APauseSilencesTheRepeatAtOnceAndTheResumeListensAgain) {
    HeadlessToy toy({phrases().two});
    toy.runUntil(4.3); // the first repeat has started
    ASSERT_EQ(toy.outputStarts().size(), 1u);
    const double pausedAt = toy.now();
    HeadlessToy::app().resignActive();
    EXPECT_TRUE(toy.screen().animationsPaused());
    EXPECT_FALSE(toy.screen().audioController()->recorder().mIsRunning);
    toy.runUntil(5.5);
    HeadlessToy::app().becomeActive();
    EXPECT_FALSE(toy.screen().animationsPaused());
    EXPECT_TRUE(toy.screen().audioController()->recorder().mIsRunning);
    toy.runUntil(13.5);

    const Samples out = toy.speaker();
    const std::vector<Span> heard = soundsIn(out);
    ASSERT_EQ(heard.size(), 2u) << "the cut repeat and the second phrase's";
    EXPECT_LE(heard[0].end / kRate, pausedAt + kDevicePeriod) << "the speaker fell silent at the pause";
    EXPECT_GT(heard[0].first / kRate, pausedAt - 0.5);
    EXPECT_EQ(toy.outputStarts().size(), 2u);
    EXPECT_GT(heard[1].first / kRate, 7.4) << "after the second phrase";
}

// Every frame the characters show, by layer, with the time it was shown: the road the take
// records them by, open here for the whole run.
struct ShownFrames final : AnimationFrameRecorder {
    struct Shown {
        double at;
        std::optional<std::string> path;
    };
    std::map<int32_t, std::vector<Shown>> byLayer;
    double start = 0;

    ShownFrames() = default;
    ShownFrames(const ShownFrames&) = delete;
    ~ShownFrames() override {
        if (installed() == this) install(nullptr);
    }
    void addImageWithTimestampCorrection(std::optional<std::string>, double) override {}
    void addImageAtLayer(std::optional<std::string> path, int32_t layer, plat::Point, float,
                         double) override {
        byLayer[layer].push_back({plat::now() - start, std::move(path)});
    }
};

// The mouth frame a loudness level shows; 0 for the random frames 1 to 4 of the quiet levels.
int mouthFrameOf(int level) {
    if (level < 4000) return 0;
    if (level <= 10023) return level >> 10;
    return std::min(10 + (level - 10024) / 4400, 15);
}

TEST(ListenThenRepeat, EachMouthFollowsTheLevelsOfTheUtteranceItRepeatsAndClosesAfterTheLast) {
    testenv::SeededRandom seed(3);
    ShownFrames shown; // outlives the toy, whose last frames it still hears
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    shown.start = toy.start();
    AnimationFrameRecorder::install(&shown);
    const SoundProcessing& processing = *screen.audioController()->recorder().mSoundProcessing;

    // The utterance's levels as the speech processor measured them, when the repeat starts.
    std::vector<int> measured;
    double talkFrom = 0, talkTo = 0;
    toy.every(0.01, 1.0, 8.0, [&](double t) {
        const bool talking = screen.currAnimation() == screen.talkAnimation();
        if (talking && talkFrom == 0) {
            talkFrom = t;
            measured.assign(processing.Levels(),
                            processing.Levels() + std::max(processing.NextLevel() - 4, 0));
        }
        if (!talking && talkFrom > 0 && talkTo == 0) talkTo = t;
    });
    toy.runUntil(8.0);
    ASSERT_GT(talkFrom, 0);
    ASSERT_GT(talkTo, talkFrom);
    ASSERT_EQ(toy.outputStarts().size(), 1u);
    const double outputStop = toy.outputStops().at(0);
    EXPECT_NEAR(talkTo, outputStop, 0.11) << "the mouths stop with the voice";

    // The levels of that utterance, handed to every character, follow the voice's loudness.
    ASSERT_GE(measured.size(), 10u);
    EXPECT_GE(*std::max_element(measured.begin(), measured.end()), 6 << 10) << "the mouths open wide";
    const Samples out = toy.speaker();
    const Span heard = loudSpan(out, long(talkFrom * kRate));
    ASSERT_GT(heard.first, 0);
    EXPECT_NEAR(measured.size() * 0.1, heard.end / kRate - talkFrom, 0.3)
        << "a level per 0.1 s of the chorus";

    ASSERT_EQ(screen.arrBacteria().size(), 2u);
    for (const auto& character : screen.arrBacteria()) {
        SCOPED_TRACE("character " + std::to_string(character->tag()));
        const TalkAnimation& talk = *character->talkAnimation();
        ASSERT_TRUE(talk.audioChunks());
        EXPECT_EQ(std::vector<int>(talk.audioChunks()->begin(), talk.audioChunks()->end()), measured);
        auto frameIndex = [&](const std::optional<std::string>& path) {
            for (int k = 0; k < 16; ++k)
                if (path && talk.getImageAtIndex(k) == path) return k;
            return -1;
        };
        // Its mouth frames during the repeat, one per 0.1 s from the start.
        std::vector<int> mouth;
        for (const auto& frame : shown.byLayer[character->layerIndex()])
            if (frame.at >= talkFrom - 0.1 && frame.at < talkTo) {
                const int k = frameIndex(frame.path);
                if (k < 0) continue; // an idle animation's frame before the repeat
                EXPECT_NEAR(frame.at - talkFrom, 0.1 * double(mouth.size()), 0.1) << "frame " << mouth.size();
                mouth.push_back(k);
            }
        ASSERT_GT(mouth.size(), measured.size()) << "the mouth moves to the last level and then closes";
        for (size_t i = 0; i < measured.size(); ++i) {
            const int expected = mouthFrameOf(measured[i]);
            if (expected == 0) {
                EXPECT_GE(mouth[i], 1) << "level " << i << " is quiet";
                EXPECT_LE(mouth[i], 4) << "level " << i << " is quiet";
            } else {
                EXPECT_EQ(mouth[i], expected) << "level " << i << " = " << measured[i];
            }
        }
        for (size_t i = measured.size(); i < mouth.size(); ++i)
            EXPECT_EQ(mouth[i], 0) << "closed after the last level, at frame " << i;
    }
}

TEST(ListenThenRepeat, AMicrophonePluggedInDuringTheChorusStaysOffUntilTheRepeatEnds) {
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    const AQRecorder& recorder = screen.audioController()->recorder();
    // Pulled out and plugged in again while the characters repeat.
    double talkFrom = 0;
    bool onDuringTheRepeat = false;
    toy.every(0.05, 1.0, 8.0, [&](double t) {
        const bool talking = screen.currAnimation() == screen.talkAnimation();
        if (talking && talkFrom == 0) {
            talkFrom = t;
            toy.at(t + 0.2, [&] { toy.sound().setInputAvailable(false); });
            toy.at(t + 0.4, [&] { toy.sound().setInputAvailable(true); });
        }
        if (talking) onDuringTheRepeat |= bool(recorder.mIsRunning);
    });
    toy.runUntil(8.0);
    ASSERT_GT(talkFrom, 0);
    ASSERT_EQ(toy.outputStops().size(), 1u);
    const double stop = toy.outputStops()[0];
    EXPECT_GT(stop, talkFrom + 0.6) << "the plugging happened during the repeat";
    EXPECT_FALSE(onDuringTheRepeat) << "the microphone waits for the repeat to end";
    EXPECT_TRUE(recorder.mIsRunning) << "and listens after it";
    EXPECT_EQ(toy.status(), "Listening...");
    EXPECT_EQ(toy.outputStarts().size(), 1u) << "nothing heard during the chorus is repeated";
}

TEST(ListenThenRepeat, AnUtteranceWhileEveryCharacterIsPoppingIsNeitherListenedToNorRepeated) {
    // Silent pops (their sounds left out of the bundle) leave the microphone open while
    // both characters pop; "Hi" is said then.
    const std::string dir = testenv::makeScratchDir("popping");
    HeadlessToy::Options options{speechfixtures::makeSpeech(dir, "hi", "Hi", 1.5, 8.0)};
    options.bundle = bundleWith(dir, {"SoundsBacteria/explode.wav", "SoundsBacteria/explode2.wav"});
    testenv::SeededRandom seed(2);
    HeadlessToy toy(options);
    MumbletViewController& screen = toy.screen();
    const AQRecorder& recorder = screen.audioController()->recorder();
    toy.runUntil(1.45);
    toy.tap(*screen.arrBacteria()[0]);
    toy.tap(*screen.arrBacteria()[1]);
    ASSERT_EQ(screen.bacteriaCount(), 0);

    bool heardWhilePopping = false, listened = false, repeated = false;
    toy.every(0.05, 1.45, 10.0, [&](double) {
        heardWhilePopping |= recorder.mSoundProcessing->mSpeechStarted && !screen.arrBacteria().empty() &&
                             screen.bacteriaCount() == 0;
        listened |= screen.currAnimation() == screen.listeningAnim();
        repeated |= screen.currAnimation() == screen.talkAnimation();
    });
    toy.runUntil(10.0);
    EXPECT_TRUE(heardWhilePopping) << "the microphone heard the word while both popped";
    EXPECT_FALSE(listened) << "nobody is left to listen";
    EXPECT_FALSE(repeated);
    EXPECT_EQ(peakOf(toy.speaker(), 0, long(5.0 * kRate)), 0) << "silence until the newcomer's arrival";
    ASSERT_EQ(screen.arrBacteria().size(), 1u) << "the scene was refilled";
    EXPECT_TRUE(recorder.mIsRunning) << "the newcomer listens";
    EXPECT_FALSE(recorder.mSoundProcessing->mSpeechStarted) << "the word was dropped";
}

} // namespace
