// The take's clock, spans, events and audio arithmetic, on a virtual clock.
#include "recording/AnimRecording.h"

#include "audio/ConvertAudio/ConvertAudioUtils.h"
#include "audio/fft/SoundProcessing.h"
#include "platform/foundation/Clock.h"
#include "tests/support/ProgramState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The audio buffer's length in samples. nonZeroSamples scans exactly this many, and the
// full-buffer cases fill the buffer or clamp the position to it.
constexpr int32_t kCapacity = AnimRecording::kNumberOfFramesMax;
constexpr double kCaseStart = 5000.0; // wall-clock seconds when each case begins

// A fresh take on a virtual clock, with helpers that play sound into it.
struct Take {
    testenv::ProgramState state{{.start = kCaseStart}};
    // This member is declared after state because members initialise in declaration order, and the
    // reference reaches into state's loop, which must already exist.
    plat::VirtualClock& clock = *state.loop().virtualClock();

    // Each Take owns its own take, not the shared one, so no case sees another case's samples or
    // events.
    AnimRecording rec;
    std::vector<int64_t> results;

    void advance(double seconds) { clock.advance(seconds); }
    // Plays n samples of a ramp that is never 0 (value = index from `from`, plus 1), in
    // buffers of 1103 like the output queue; returns the samples stored.
    int64_t play(int32_t n, int32_t from = 0) {
        int64_t stored = 0;
        std::vector<int16_t> buffer;
        for (int32_t done = 0; done < n;) {
            // Splits n into buffers of at most 1103 samples; for example, n = 2500 gives 1103,
            // 1103, then 294.
            const int32_t chunk = std::min(1103, n - done);
            buffer.resize(static_cast<size_t>(chunk));
            // The sample at overall index k holds k % 30000 + 1, a value from 1 to 30000. It fits
            // int16_t, is never 0, and a stored value shows which index was played.
            for (int32_t i = 0; i < chunk; ++i)
                buffer[static_cast<size_t>(i)] = static_cast<int16_t>((from + done + i) % 30000 + 1);
            // addAudio reports how many samples it kept: fewer than chunk when the buffer fills,
            // and 0 after a stop. The sum is therefore what was really stored.
            stored += rec.addAudio(buffer.data(), chunk);
            done += chunk;
        }
        return stored;
    }
    int64_t nonZeroSamples() const {
        // play never writes 0, so this counts the played samples still held; regions that a start
        // or a resync zeroed count as silence.
        return std::count_if(rec.audioBuffer(), rec.audioBuffer() + kCapacity,
                             [](int16_t s) { return s != 0; });
    }
    int64_t read(uint32_t start, uint32_t count) {
        std::vector<int16_t> out(std::min<uint32_t>(count, 4096));
        return rec.readAudioFromBuffer(out.data(), start, std::min<uint32_t>(count, 4096));
    }
};

// One table row: a script run on a fresh Take, then optional expectations checked only when set.
// results is always compared in full, so the order of the pushes matters.
struct ArithmeticCase {
    const char* name;
    std::function<void(Take&)> script; // may push values to Take::results
    std::optional<int32_t> position;   // audio position afterwards
    std::optional<double> clock;       // recordingTime afterwards
    std::optional<int32_t> mark;       // listening span's start sample
    std::optional<int64_t> nonZero;    // samples of sound left in the buffer
    std::vector<int64_t> results;
};

const ArithmeticCase kArithmetic[] = {
    {"NothingPlayedSinceTheLastQueueStartStartsSilent",
     [](Take& t) {
         t.play(1000);
         // Nothing is played after this clear. So although a second passes before the start, the
         // take begins at position 0 with every sample zeroed.
         t.rec.clearAudioBufferFromRecordingTime(false); // a queue starts while idle
         t.advance(1.0);
         t.rec.startRecording();
     },
     0,
     0.0,
     -1,
     0,
     {}},
    {"StartTwoSecondsIntoASoundDropsWhatPlayedBeforeIt",
     [](Take& t) {
         // Two seconds at 11025 Hz is 22050 samples to drop, so 30000 - 22050 = 7950 remain. They
         // start with played index 22050 (value 22051) and end with index 29999 (value 30000).
         t.play(30000);
         t.advance(2.0);
         t.rec.startRecording();
         t.results.push_back(t.rec.audioBuffer()[0]);
         t.results.push_back(t.rec.audioBuffer()[7949]);
     },
     7950,
     0.0,
     -1,
     7950,
     {22050 + 1, 29999 + 1}},
    {"FewerSamplesThanTheDropStartAtZero",
     [](Take& t) {
         // 20000 samples is fewer than the 22050 that 2 s stands for, so everything is dropped and
         // the position stays 0.
         t.play(20000);
         t.advance(2.0);
         t.rec.startRecording();
     },
     0,
     std::nullopt,
     std::nullopt,
     0,
     {}},
    {"ExactlyTheDropKeepsNothing",
     [](Take& t) {
         t.play(22050);
         t.advance(2.0);
         t.rec.startRecording();
     },
     0,
     std::nullopt,
     std::nullopt,
     0,
     {}},
    {"NoGapKeepsNothing",
     [](Take& t) {
         // No time passes between the 5000 samples and the start, and still none of them is kept.
         t.play(5000);
         t.rec.startRecording();
     },
     0,
     std::nullopt,
     std::nullopt,
     0,
     {}},
    {"EveryStartClearsWhatEarlierTakesLeft",
     [](Take& t) {
         // Each take fills the whole buffer, so a count of zero afterwards shows that the last
         // start zeroes all kCapacity samples.
         for (int take = 0; take < 3; ++take) {
             t.rec.startRecording();
             t.play(kCapacity); // a whole buffer of sound
         }
         t.rec.startRecording();
     },
     0,
     0.0,
     -1,
     0,
     {}},
    {"ListeningSpanIsCutFromTheClock",
     [](Take& t) {
         t.rec.startRecording();
         t.advance(10.0);
         // The mark falls at 10 s, sample 10 × 11025 = 110250. The stop then removes the 3 s
         // listening span, so recordingTime reads 10.0 rather than 13.0.
         t.rec.markListeningStart();
         t.advance(3.0);
         t.rec.markListeningStop();
     },
     0,
     10.0,
     10 * 11025,
     std::nullopt,
     {}},
    {"SpanMarkDropsTheFraction",
     [](Take& t) {
         t.rec.startRecording();
         // 1.00005 × 11025 = 11025.55125, and the mark truncates it to sample 11025. Cancelling
         // closes the span without removing its time, so the clock ends at 2.00005.
         t.advance(1.00005); // 11025.55 samples
         t.rec.markListeningStart();
         t.rec.markListeningCancelled(); // closed without a cut
         t.advance(1.0);
     },
     std::nullopt,
     2.00005,
     11025,
     std::nullopt,
     {}},
    {"SpansOutsideATakeAreIgnored",
     [](Take& t) {
         t.rec.markListeningStart();
         t.advance(2.0);
         t.rec.markListeningStop();
     },
     std::nullopt,
     std::nullopt,
     -1,
     std::nullopt,
     {}},
    {"SeekJumpsTheClockAhead",
     [](Take& t) {
         t.rec.startRecording();
         t.advance(1.0);
         t.rec.seekRecordingOneFrameForward();
     },
     std::nullopt,
     1.1,
     std::nullopt,
     std::nullopt,
     {}},
    {"ResyncZeroesSoundQueuedAheadOfTheClock",
     [](Take& t) {
         t.rec.startRecording();
         t.advance(1.0);
         // At 1 s the clock sits at sample 11025, with 3307 samples queued past it. The resync
         // zeroes those samples and sets the position back to 11025.
         t.play(11025 + 3307);
         t.rec.clearAudioBufferFromRecordingTime(false);
     },
     11025,
     std::nullopt,
     std::nullopt,
     11025,
     {}},
    {"ResyncBehindTheClockJumpsForward",
     [](Take& t) {
         t.rec.startRecording();
         t.advance(1.0);
         // Only 5000 samples exist when the clock is at 11025, so the resync moves the position up
         // to 11025. The next 10 samples land at 11025 to 11034, with 6025 silent samples before
         // them.
         t.play(5000);
         t.rec.clearAudioBufferFromRecordingTime(false);
         t.results.push_back(t.play(10));
     },
     11035,
     std::nullopt,
     std::nullopt,
     5010,
     {10}},
    {"ResyncPastTheBufferStaysInIt",
     [](Take& t) {
         t.rec.startRecording();
         // 600 seeks of 0.1 s put the clock at 60 s, yet the position ends at kCapacity rather
         // than past it. Further appends get 0, and a read 10 samples before the end returns 10.
         for (int i = 0; i < 600; ++i) // a 60 s reply written ahead of the clock
             t.rec.seekRecordingOneFrameForward();
         t.rec.clearAudioBufferFromRecordingTime(false);
         t.results.push_back(t.play(1103));
         t.results.push_back(t.read(kCapacity - 10, 100));
     },
     kCapacity,
     std::nullopt,
     std::nullopt,
     0,
     {0, 10}},
    {"ReadsStopAtTheAudioLength",
     [](Take& t) {
         t.rec.startRecording();
         t.play(1500);
         // Reading from 1000, only 500 of the 1500 samples remain. Reading from 1500, or from a
         // start far past the length, returns 0 rather than wrapping.
         t.results.push_back(t.read(1000, 2048));
         t.results.push_back(t.read(1500, 2048));
         t.results.push_back(t.read(4000000000u, 2048));
     },
     1500,
     std::nullopt,
     std::nullopt,
     1500,
     {500, 0, 0}},
    {"AFullBufferTakesWhatFitsThenNothing",
     [](Take& t) {
         t.rec.startRecording();
         t.play(kCapacity - 100);
         // Only 100 free samples remain, so the first 1024 are cut to 100 and the next get 0.
         t.results.push_back(t.play(1024));
         t.results.push_back(t.play(1024));
     },
     kCapacity,
     std::nullopt,
     std::nullopt,
     kCapacity,
     {100, 0}},
    {"AppendsAreRefusedFromTheStopUntilReInit",
     [](Take& t) {
         t.rec.startRecording();
         t.results.push_back(t.play(100));
         // Appends are refused as soon as markRecordingStop is called, before stopRecording.
         // stopRecording makes isAnimationReplay true, and reInitForNewRecording opens appends
         // again.
         t.rec.markRecordingStop();
         t.results.push_back(t.play(100));
         t.rec.stopRecording("");
         t.results.push_back(t.play(100));
         t.results.push_back(t.rec.isAnimationReplay());
         t.rec.reInitForNewRecording();
         t.results.push_back(t.play(100));
     },
     std::nullopt,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     {100, 0, 0, 1, 100}},
    {"AppendsResumeWithTheNextStart",
     [](Take& t) {
         t.rec.startRecording();
         t.rec.stopRecording("");
         // After a stop without reInit, a fresh startRecording also reopens appends, and the 100
         // samples go to the buffer's start.
         t.results.push_back(t.play(100));
         t.rec.startRecording();
         t.results.push_back(t.play(100));
     },
     100,
     std::nullopt,
     std::nullopt,
     100,
     {0, 100}},
    {"NullEventsHideCharacterLayersAndAreIgnoredOnTheBase",
     [](Take& t) {
         t.rec.startRecording();
         // A null image on the base layer stores nothing, so layer 0 is never created. On layer 3
         // the same null becomes one null-image event.
         t.rec.addImage(std::nullopt);
         t.rec.addImageAtLayer(std::nullopt, 3, {40, 50}, 1.0f);
         t.results.push_back(t.rec.getAnimationLayer(0, false) != nullptr);
         const auto* layer3 = t.rec.getAnimationLayer(3, false);
         t.results.push_back(layer3 ? static_cast<int64_t>(layer3->size()) : -1);
         t.results.push_back(layer3 && layer3->front().isNullImage());
     },
     std::nullopt,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     {0, 1, 1}},
    {"EventsOutsideATakeAreNotStored",
     [](Take& t) {
         t.rec.addImage("before.png");
         t.rec.startRecording();
         t.rec.stopRecording("");
         t.rec.addImageAtLayer("after.png", 1, {}, 1.0f);
         t.results.push_back(static_cast<int64_t>(t.rec.animationLayers().size()));
     },
     std::nullopt,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     {0}},
    {"VoiceCopyWithoutAMarkChangesNothing",
     [](Take& t) {
         SoundProcessing processing(165375, 2048);
         t.rec.startRecording();
         t.play(500);
         // No listening span was marked (the mark is -1), so the copy writes 0 samples and the 500
         // played samples stay as they are.
         t.results.push_back(t.rec.addAudioFromSoundProcessingBufferToSoundStartMark(processing));
     },
     500,
     std::nullopt,
     -1,
     500,
     {0}},
};

class TakeArithmetic : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(TakeArithmetic, FollowsTheSampleAndClockRules) {
    const ArithmeticCase& c = GetParam();
    Take take;
    c.script(take);
    if (c.position) {
        EXPECT_EQ(take.rec.currentAudioFrame(), *c.position);
    }
    if (c.clock) {
        EXPECT_NEAR(take.rec.recordingTime(), *c.clock, 1e-9);
    }
    if (c.mark) {
        EXPECT_EQ(take.rec.startListeningAudioFrame(), *c.mark);
    }
    if (c.nonZero) {
        EXPECT_EQ(take.nonZeroSamples(), *c.nonZero);
    }
    EXPECT_EQ(take.results, c.results);
}

// Each case's name becomes its test name, so names must be unique and use only letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(AnimRecording, TakeArithmetic, ::testing::ValuesIn(kArithmetic),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnimRecording, EventsCarryTheClockTheirLayerAndPlace) {
    Take t;
    t.rec.startRecording();
    t.advance(2.5);
    t.rec.addImage("bg.png");
    // The correction moves the event from the clock's 2.5 to 2.25, which frameForFPS(10) turns
    // into frame 22, the 22.5 truncated.
    t.rec.addImageWithTimestampCorrection("frame1.png", -0.25);
    t.rec.addImageAtLayer("pill.png", 999, {12.5, 30}, 0.5f, 0.1);
    t.rec.addImageAtLayer("b.png", 2, {1, 2}, 1.0f);

    const auto& base = *t.rec.getAnimationLayer(0, false);
    ASSERT_EQ(base.size(), 2u);
    EXPECT_EQ(base[0].imagePath, "bg.png");
    EXPECT_DOUBLE_EQ(base[0].time, 2.5);
    EXPECT_DOUBLE_EQ(base[1].time, 2.25);
    EXPECT_EQ(base[1].frameForFPS(10), 22);
    EXPECT_EQ(base[1].imagePosition, (plat::Point{0, 0}));
    EXPECT_EQ(base[1].imageOpacity, 1.0f);

    const AnimRecordingImage& pill = t.rec.getAnimationLayer(999, false)->at(0);
    EXPECT_DOUBLE_EQ(pill.time, 2.6);
    EXPECT_EQ(pill.layerIndexKey(), "999");
    EXPECT_EQ(pill.imagePosition, (plat::Point{12.5, 30}));
    EXPECT_EQ(pill.imageOpacity, 0.5f);

    // Layers come out in numeric order, base first.
    std::vector<int32_t> keys;
    // animationLayers iterates in ascending numeric key order, so 999 comes after 2 even though
    // "999" sorts before "2" as text.
    for (const auto& [key, events] : t.rec.animationLayers())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int32_t>{0, 2, 999}));

    // The next take starts with no events.
    t.rec.startRecording();
    EXPECT_TRUE(t.rec.animationLayers().empty());
    EXPECT_EQ(t.rec.getAnimationLayer(5, false), nullptr);
    EXPECT_TRUE(t.rec.getAnimationLayer(5, true)->empty());
}

// The listening span's start is where the transformed voice goes, cut at the buffer's end.
TEST(AnimRecording, VoiceIsCopiedInAtTheListeningMark) {
    SoundProcessing processing(165375, 2048);
    std::vector<int16_t> quiet(1103, 0), voiced(1103);
    for (size_t i = 0; i < voiced.size(); ++i)
        voiced[i] = static_cast<int16_t>(30000 * std::sin(2.0 * M_PI * 440.0 * i / 11025.0));
    processing.Add16BitData(quiet.data(), 1103);
    for (int i = 0; i < 10; ++i)
        processing.Add16BitData(voiced.data(), 1103);
    for (int i = 0; i < 6 && !processing.mProcessingDone; ++i)
        processing.Add16BitData(quiet.data(), 1103);
    processing.FlushProcessingBuffer();
    processing.SetVoicesCount(3);
    std::vector<int16_t> chorus(165375 + 2000);
    // The vector gets 2000 spare samples and is then cut to the count CopyBuffer actually wrote.
    // This copy is the reference the take's buffer must match.
    chorus.resize(static_cast<size_t>(processing.CopyBuffer(chorus.data(), static_cast<int>(chorus.size()))));
    ASSERT_GT(chorus.size(), 5000u);

    // 2.0 s puts the mark at sample 22050, well inside the buffer. 52.9 s gives 583222 (583222.5
    // truncated), and the room from that mark to kCapacity bounds the expected count.
    for (const double markSeconds : {2.0, 52.9}) {
        SCOPED_TRACE(markSeconds);
        Take t;
        t.rec.startRecording();
        t.advance(markSeconds);
        t.rec.markListeningStart();
        t.advance(1.5);
        t.rec.markListeningStop();
        const int32_t mark = t.rec.startListeningAudioFrame();
        ASSERT_EQ(mark, static_cast<int32_t>(markSeconds * 11025));
        const int32_t written = t.rec.addAudioFromSoundProcessingBufferToSoundStartMark(processing);
        // The count written is the smaller of the voice's length and the room from the mark to the
        // buffer's end.
        const int32_t expected = std::min<int32_t>(static_cast<int32_t>(chorus.size()), kCapacity - mark);
        EXPECT_EQ(written, expected);
        EXPECT_TRUE(std::equal(chorus.begin(), chorus.begin() + expected, t.rec.audioBuffer() + mark));
        // The copy writes at the mark without appending, so the take's position is still 0.
        EXPECT_EQ(t.rec.currentAudioFrame(), 0); // the position is not moved
    }
}

TEST(AnimRecording, SharedTakeAsksForTheEncoderOnceWhenMade) {
    AnimRecording::resetSharedRecording();
    ConvertAudioUtils::SetEncodersHidden(true);
    AnimRecording& first = AnimRecording::sharedRecording();
    EXPECT_FALSE(first.isFFmpegVideo());
    // Showing the encoders afterwards changes nothing: the same instance comes back with
    // isFFmpegVideo still false. Only a reset and a new sharedRecording call pick up the setting.
    ConvertAudioUtils::SetEncodersHidden(false);
    EXPECT_EQ(&AnimRecording::sharedRecording(), &first);
    EXPECT_FALSE(AnimRecording::sharedRecording().isFFmpegVideo()); // fixed when made

    AnimRecording::resetSharedRecording();
    EXPECT_TRUE(AnimRecording::sharedRecording().isFFmpegVideo());
    AnimRecording::resetSharedRecording();
}

} // namespace
