// The listen-then-repeat cycle of the whole application, headless on the virtual clock: a
// phrase spoken by espeak-ng as the microphone, two characters on screen, the chorus read
// back from the speaker file.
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

} // namespace
