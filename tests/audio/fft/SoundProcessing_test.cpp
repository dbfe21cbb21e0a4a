#include "audio/fft/SoundProcessing.h"
#include "tests/audio/fft/SpeechFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<int16_t>;
using speechfixtures::kMicBuffer;

constexpr unsigned kCapacity = 165375;
constexpr unsigned kChunk = 2048;

Samples quiet(int n = kMicBuffer) {
    return Samples(static_cast<size_t>(n), 0);
}

// One sample at `value`, the rest silent: sets a buffer maximum without sounding loud.
Samples spike(int value, int n = kMicBuffer) {
    Samples s = quiet(n);
    s[0] = static_cast<int16_t>(value);
    return s;
}

// `count` samples at `value`, spread over an otherwise silent buffer.
Samples loud(int count, int value, int n = kMicBuffer) {
    Samples s = quiet(n);
    for (int i = 0; i < count; ++i)
        s[static_cast<size_t>(i * (n / count))] = static_cast<int16_t>(value);
    return s;
}

// A 440 Hz sine: clearly speech at any background level used here.
Samples voiced(int amplitude = 30000, int n = kMicBuffer) {
    Samples s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        s[static_cast<size_t>(i)] =
            static_cast<int16_t>(amplitude * std::sin(2.0 * M_PI * 440.0 * i / 11025.0));
    return s;
}

class RecordingReceiver : public TalkLevelReceiver {
  public:
    struct HandOver {
        std::vector<int> levels;
        int count;
        int repeat;
    };
    void setAudioChunks(const int* levels, int count, int chunksToRepeatAtEnd) override {
        handOvers.push_back(
            {std::vector<int>(levels, levels + std::max(count, 0)), count, chunksToRepeatAtEnd});
    }
    std::vector<HandOver> handOvers;
};

// Stands in for SoundTouch where the test needs to know the voices exactly: it gives
// out as many samples as it was fed, taken from a script chosen per pitch, then zeros.
class ScriptedPipeline final : public PitchPipeline {
  public:
    explicit ScriptedPipeline(std::vector<float> script) : script_(std::move(script)) {}
    void putSamples(const float*, int count) override { fed_ += count; }
    int receiveSamples(float* out, int maxCount) override {
        const int n = static_cast<int>(std::min<long long>(maxCount, fed_ - produced_));
        for (int i = 0; i < n; ++i) {
            const size_t index = static_cast<size_t>(produced_ + i);
            out[i] = index < script_.size() ? script_[index] : 0.0f;
        }
        produced_ += n;
        return n;
    }
    void flush() override {}
    void clear() override { fed_ = produced_ = 0; }
    double speedRatio() const override { return 1.0; }

  private:
    std::vector<float> script_;
    long long fed_ = 0;
    long long produced_ = 0;
};

// Scripts by pitch: 6 is the main voice, 2 and 10 the chorus voices.
PitchPipelineFactory scripted(std::map<int, std::vector<float>> scripts) {
    return [scripts](int semitones) {
        auto found = scripts.find(semitones);
        return std::make_unique<ScriptedPipeline>(found == scripts.end() ? std::vector<float>{}
                                                                         : found->second);
    };
}

std::vector<float> constantScript(float value, size_t n) {
    return std::vector<float>(n, value);
}

// Feeds buffers the way the microphone callback does: under the receiver's lock, and
// once the utterance is done, the next buffer only flushes (once).
struct MicrophoneFeed {
    SoundProcessing& processing;
    bool flushed = false;
    int flushes = 0;
    int speechStartBuffer = -1;
    int buffers = 0;

    void buffer(const int16_t* samples, int n) {
        auto lock = processing.LockAnimationTarget();
        if (processing.mProcessingDone) {
            if (!flushed) {
                flushed = true;
                ++flushes;
                processing.FlushProcessingBuffer();
            }
        } else {
            processing.Add16BitData(samples, static_cast<unsigned>(n));
            if (speechStartBuffer < 0 && processing.mSpeechStarted) speechStartBuffer = buffers;
        }
        ++buffers;
    }
    void recording(const Samples& samples) {
        for (size_t at = 0; at < samples.size(); at += kMicBuffer)
            buffer(samples.data() + at, static_cast<int>(std::min<size_t>(kMicBuffer, samples.size() - at)));
    }
};

// Reads the whole chorus the way the player does, 1024 samples at a time.
Samples readChorus(const SoundProcessing& processing) {
    Samples out;
    int16_t block[1024];
    for (unsigned position = 0;;) {
        const int n = processing.ReadFromBuffer(block, position, 1024);
        if (n <= 0) break;
        out.insert(out.end(), block, block + n);
        position += static_cast<unsigned>(n);
    }
    return out;
}

// ---------------------------------------------------------------------------------
// Detection: background level, speech start, end by silence, trailing cut, full buffer.

struct Step {
    enum Kind { Buffer, Flush } kind = Buffer;
    Samples samples;
    int repeat = 1;
};
Step buffer(Samples s, int repeat = 1) {
    return Step{Step::Buffer, std::move(s), repeat};
}
Step flush() {
    return Step{Step::Flush, {}, 1};
}

struct DetectionCase {
    std::string name;
    int backgroundLevel; // < 0: a fresh processor; else five buffers peaking at this level first
    std::vector<Step> steps;
    bool started;
    bool done;
    std::optional<int> trailingCut = {};
    std::optional<int> silentSamples = {};
    bool longerSilence = false;
    bool scriptedVoice = false; // a constant voice of 0.5 instead of SoundTouch
    std::optional<int> nextLevel = {};
    std::vector<int> handOverCounts = {};
};

void PrintTo(const DetectionCase& c, std::ostream* os) {
    *os << c.name;
}

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, FollowsTheBackgroundAndTheSpeaker) {
    const DetectionCase& c = GetParam();
    auto processing =
        c.scriptedVoice ? std::make_unique<SoundProcessing>(kCapacity, kChunk,
                                                            scripted({{6, constantScript(0.5f, kCapacity)}}))
                        : std::make_unique<SoundProcessing>(kCapacity, kChunk);
    RecordingReceiver receiver;
    processing->mAnimationTarget = &receiver;
    processing->SetSilenceListeningTime(c.longerSilence);
    if (c.backgroundLevel >= 0) {
        for (int i = 0; i < 5; ++i)
            processing->Add16BitData(spike(c.backgroundLevel).data(), kMicBuffer);
        ASSERT_EQ(processing->SilenceLevel(), c.backgroundLevel);
        ASSERT_FALSE(processing->mSpeechStarted);
    }
    for (const Step& step : c.steps)
        for (int i = 0; i < step.repeat; ++i) {
            if (step.kind == Step::Flush)
                processing->FlushProcessingBuffer();
            else
                processing->Add16BitData(step.samples.data(), static_cast<unsigned>(step.samples.size()));
        }

    EXPECT_EQ(processing->mSpeechStarted, c.started);
    EXPECT_EQ(processing->mProcessingDone, c.done);
    if (c.trailingCut) {
        EXPECT_EQ(processing->TrailingCut(), *c.trailingCut);
    }
    if (c.silentSamples) {
        EXPECT_EQ(processing->SilentSampleCount(), *c.silentSamples);
    }
    if (c.nextLevel) {
        EXPECT_EQ(processing->NextLevel(), *c.nextLevel);
    }
    if (!c.handOverCounts.empty()) {
        std::vector<int> counts;
        for (const auto& h : receiver.handOvers)
            counts.push_back(h.count);
        EXPECT_EQ(counts, c.handOverCounts);
    }
    if (!c.done) {
        EXPECT_TRUE(receiver.handOvers.empty());
    }
    EXPECT_LE(processing->NextLevel(), processing->LevelCount());
    EXPECT_LE(processing->ProcessedCount(), static_cast<int>(kCapacity));
}

const std::vector<DetectionCase> kDetectionCases = {
    {"FirstBufferAfterAClearOnlyMeasures", -1, {buffer(voiced())}, false, false},
    {"SecondBufferCanStartSpeech", -1, {buffer(quiet()), buffer(voiced())}, true, false},
    // Quiet background: the start threshold is the level + 2000.
    {"TwentyOneAtTheStartThresholdDoNotStart", 1000, {buffer(loud(21, 3000))}, false, false},
    {"TwentyOneAboveTheStartThresholdStart", 1000, {buffer(loud(21, 3001))}, true, false},
    {"TwentyLoudSamplesNeverStart", 1000, {buffer(loud(20, 32767))}, false, false},
    // Loud background: the start threshold is 1.3 x the level.
    {"LoudBackgroundAtThreshold", 10000, {buffer(loud(21, 13000))}, false, false},
    {"LoudBackgroundAboveThreshold", 10000, {buffer(loud(21, 13001))}, true, false},
    {"CrossoverLevelAtThreshold", 6667, {buffer(loud(21, 8667))}, false, false},
    {"CrossoverLevelAboveThreshold", 6667, {buffer(loud(21, 8668))}, true, false},
    // The mean magnitude must reach 50.
    {"MeanMagnitudeJustBelow50", 1000, {buffer(loud(21, 26249, 11025))}, false, false},
    {"MeanMagnitudeOf50", 1000, {buffer(loud(21, 26250, 11025))}, true, false},
    // Silence threshold: level + 1000 when quiet, 1.2 x the level when loud.
    {"NineteenAboveSilenceThresholdIsSilent",
     1000,
     {buffer(voiced()), buffer(loud(19, 2001))},
     true,
     false,
     {},
     kMicBuffer},
    {"TwentyAboveSilenceThresholdIsNotSilent",
     1000,
     {buffer(voiced()), buffer(loud(20, 2001))},
     true,
     false,
     {},
     0},
    {"TwentyAtSilenceThresholdIsSilent",
     1000,
     {buffer(voiced()), buffer(loud(20, 2000))},
     true,
     false,
     {},
     kMicBuffer},
    {"LoudBackgroundSilenceThreshold",
     10000,
     {buffer(voiced()), buffer(loud(20, 12000))},
     true,
     false,
     {},
     kMicBuffer},
    {"LoudBackgroundAboveSilenceThreshold",
     10000,
     {buffer(voiced()), buffer(loud(20, 12001))},
     true,
     false,
     {},
     0},
    {"SilenceCrossoverLevel", 5000, {buffer(voiced()), buffer(loud(20, 6000))}, true, false, {}, kMicBuffer},
    {"SilenceCrossoverLevelAbove", 5000, {buffer(voiced()), buffer(loud(20, 6001))}, true, false, {}, 0},
    // End of the utterance.
    {"FourSilentBuffersDoNotEnd",
     -1,
     {buffer(quiet()), buffer(voiced(), 3), buffer(quiet(), 4)},
     true,
     false,
     0,
     4 * kMicBuffer},
    {"FiveSilentBuffersEndWithCut2397",
     -1,
     {buffer(quiet()), buffer(voiced(), 3), buffer(quiet(), 5)},
     true,
     true,
     2397,
     2397},
    {"ALoudBufferRestartsTheCount",
     -1,
     {buffer(quiet()), buffer(voiced()), buffer(quiet(), 4), buffer(voiced()), buffer(quiet(), 4)},
     true,
     false,
     0,
     4 * kMicBuffer},
    {"TwentyNineOfThirtyDoNotEnd",
     -1,
     {buffer(quiet()), buffer(voiced(), 3), buffer(quiet(), 29)},
     true,
     false,
     0,
     29 * kMicBuffer,
     true},
    {"ThirtySilentBuffersEndWithCut25896",
     -1,
     {buffer(quiet()), buffer(voiced(), 3), buffer(quiet(), 30)},
     true,
     true,
     25896,
     25896,
     true},
    {"AFlushIsOneSilentBufferOfNoSamples",
     -1,
     {buffer(quiet()), buffer(voiced(), 3), buffer(quiet(), 4), flush()},
     true,
     true,
     1918, // 4 x 1103 x 0.5 / 1.15
     1918},
    {"FlushBeforeSpeechChangesNothingVisible", -1, {buffer(quiet(), 3), flush()}, false, false, 0, 0},
    // With the longer setting the hand-over leaves out 23 levels, about the 30 silent
    // buffers less their cut: 2 x 11025 + 30 x 1103 = 55140 samples make 50 levels.
    {"LongerSilenceHandsOverAllButTwentyThreeLevels",
     -1,
     {buffer(quiet()), buffer(voiced(30000, 11025), 2), buffer(quiet(), 30), flush()},
     true,
     true,
     29781, // 30 x 1103 x 0.9 at a speed ratio of 1
     29781,
     true,
     true,
     50,
     {27, 27}},
    {"ShortSilenceHandsOverAllButFourLevels",
     -1,
     {buffer(quiet()), buffer(voiced(30000, 11025), 2), buffer(quiet(), 5), flush()},
     true,
     true,
     2757, // 5 x 1103 x 0.5
     2757,
     false,
     true,
     25,
     {21, 21}},
    // A full buffer ends the utterance without a trailing cut.
    {"FullBufferEndsWithoutCut", -1, {buffer(quiet()), buffer(voiced(), 200)}, true, true, 0},
    // 14 x 11025 + 8950 + 2048 = 165348 processed samples: 150 levels, then no more.
    {"LevelsStopAt150",
     -1,
     {buffer(quiet()), buffer(voiced(30000, 11025), 14), buffer(voiced(30000, 8950)),
      buffer(voiced(30000, 2048)), buffer(voiced()), flush()},
     true,
     true,
     0,
     {},
     false,
     true,
     150,
     {146, 146, 146}},
};

INSTANTIATE_TEST_SUITE_P(SoundProcessing, Detection, ::testing::ValuesIn(kDetectionCases),
                         [](const auto& info) { return info.param.name; });

TEST(SoundProcessing, FullBufferLeavesRoomForLessThanOneChunk) {
    SoundProcessing processing(kCapacity, kChunk);
    processing.Add16BitData(quiet().data(), kMicBuffer);
    for (int i = 0; i < 200 && !processing.mProcessingDone; ++i)
        processing.Add16BitData(voiced().data(), kMicBuffer);
    ASSERT_TRUE(processing.mProcessingDone);
    EXPECT_GT(processing.ProcessedCount() + static_cast<int>(kChunk), static_cast<int>(kCapacity));
    EXPECT_GE(processing.NextLevel(), 148);
}

TEST(SoundProcessing, UtteranceBeginsWithTheBufferHeardBeforeSpeech) {
    // Second buffer after a clear: nothing before it. Later: the previous buffer leads in.
    for (auto [lead, expected] : std::vector<std::pair<int, int>>{{0, kMicBuffer}, {1, 700 + kMicBuffer}}) {
        SoundProcessing processing(kCapacity, kChunk, scripted({}));
        processing.Add16BitData(quiet().data(), kMicBuffer);
        if (lead) processing.Add16BitData(quiet(700).data(), 700);
        processing.Add16BitData(voiced().data(), kMicBuffer);
        ASSERT_TRUE(processing.mSpeechStarted);
        EXPECT_EQ(processing.ProcessedCount(), expected);
    }
}

TEST(SoundProcessing, LevelsMeasureTheVoiceLoudness) {
    // A constant voice of 0.5 lands in bucket 16 of 32; 1/64 in none above 0.
    for (auto [value, level] :
         std::vector<std::pair<float, int>>{{0.5f, 16 << 10}, {0.999f, 31 << 10}, {1.0f / 64, 0}}) {
        SoundProcessing processing(kCapacity, kChunk, scripted({{6, constantScript(value, kCapacity)}}));
        processing.Add16BitData(quiet().data(), kMicBuffer);
        processing.Add16BitData(voiced(30000, 11025).data(), 11025);
        ASSERT_EQ(processing.NextLevel(), 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(processing.Levels()[i], level) << value;
        EXPECT_EQ(processing.Levels()[10], -1);
    }
}

TEST(SoundProcessing, ALevelIsTheHighestBucketHoldingTwentyThreeSamples) {
    // Each 1102-sample bin of the voice: a few samples in high buckets over a floor of 0.1
    // (bucket 3, which always holds enough).
    struct Bin {
        const char* what;
        std::vector<std::pair<float, int>> peaks; // value, samples per bin
        int level;
    } bins[] = {
        {"22 loud samples are too few", {{0.5f, 22}}, 3 << 10},
        {"23 loud samples set the level", {{0.5f, 23}}, 16 << 10},
        {"a louder bucket of 22 does not count", {{0.9f, 22}, {0.5f, 23}}, 16 << 10},
        {"a louder bucket of 23 does", {{0.9f, 23}, {0.5f, 23}}, 28 << 10},
    };
    for (const Bin& bin : bins) {
        SCOPED_TRACE(bin.what);
        std::vector<float> script(kCapacity, 0.1f);
        for (size_t start = 0; start + SoundProcessing::kLevelBinSamples <= script.size();
             start += SoundProcessing::kLevelBinSamples) {
            size_t at = start;
            for (auto [value, count] : bin.peaks)
                for (int i = 0; i < count; ++i)
                    script[at++] = value;
        }
        SoundProcessing processing(kCapacity, kChunk, scripted({{6, script}}));
        processing.Add16BitData(quiet().data(), kMicBuffer);
        processing.Add16BitData(voiced(30000, 11025).data(), 11025);
        ASSERT_EQ(processing.NextLevel(), 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(processing.Levels()[i], bin.level) << "level " << i;
    }
}

// Before speech, a flush is a quiet buffer of no samples: its maximum of 0 joins the
// background window, and nothing heard before it leads into the next utterance.
TEST(SoundProcessing, AFlushBeforeSpeechLowersTheBackgroundAndDropsTheLeadIn) {
    SoundProcessing processing(kCapacity, kChunk, scripted({}));
    for (int i = 0; i < 5; ++i)
        processing.Add16BitData(spike(5000).data(), kMicBuffer);
    processing.Add16BitData(spike(5000, 700).data(), 700); // would lead into the speech
    ASSERT_EQ(processing.SilenceLevel(), 5000);
    processing.FlushProcessingBuffer();
    EXPECT_FALSE(processing.mSpeechStarted);
    EXPECT_FALSE(processing.mProcessingDone);
    EXPECT_EQ(processing.SilenceLevel(), 4000) << "(4 x 5000 + 0) / 5";
    EXPECT_EQ(processing.ProcessedCount(), 0);

    processing.Add16BitData(voiced().data(), kMicBuffer);
    ASSERT_TRUE(processing.mSpeechStarted);
    EXPECT_EQ(processing.ProcessedCount(), kMicBuffer) << "no lead-in after the flush";
}

// The main screen asks for a clear while the buffer that ends the utterance is being
// processed (here: from inside the hand-over, as another thread could at that moment).
TEST(SoundProcessing, ClearAskedForDuringABufferWinsOverTheEndFoundInIt) {
    struct ClearingReceiver : TalkLevelReceiver {
        SoundProcessing* processing = nullptr;
        void setAudioChunks(const int*, int, int) override { processing->mClearRequested = true; }
    } receiver;
    SoundProcessing processing(kCapacity, kChunk);
    receiver.processing = &processing;
    processing.mAnimationTarget = &receiver;
    processing.Add16BitData(quiet().data(), kMicBuffer);
    for (int i = 0; i < 3; ++i)
        processing.Add16BitData(voiced().data(), kMicBuffer);
    for (int i = 0; i < 5; ++i)
        processing.Add16BitData(quiet().data(), kMicBuffer);
    EXPECT_FALSE(processing.mProcessingDone);
    EXPECT_TRUE(processing.mClearRequested);
    processing.Add16BitData(quiet().data(), kMicBuffer);
    EXPECT_FALSE(processing.mSpeechStarted);
    EXPECT_FALSE(processing.mClearRequested);
    EXPECT_EQ(processing.ProcessedCount(), 0);
}

// ---------------------------------------------------------------------------------
// Input that does not fit is refused and changes nothing.

TEST(SoundProcessing, RefusesBuffersLargerThanItsWorkingBuffers) {
    SoundProcessing processing(kCapacity, kChunk);
    processing.Add16BitData(quiet().data(), kMicBuffer);
    processing.Add16BitData(voiced().data(), kMicBuffer);
    ASSERT_TRUE(processing.mSpeechStarted);
    const int processed = processing.ProcessedCount();
    const int level = processing.SilenceLevel();
    processing.mClearRequested = true;

    const Samples tooLong = voiced(30000, 11026);
    EXPECT_EQ(processing.Add16BitData(tooLong.data(), 11026), -1);
    EXPECT_EQ(processing.Add16BitData(nullptr, 5), -1);

    EXPECT_TRUE(processing.mClearRequested) << "a refused buffer must not even act on a pending clear";
    EXPECT_TRUE(processing.mSpeechStarted);
    EXPECT_EQ(processing.ProcessedCount(), processed);
    EXPECT_EQ(processing.SilenceLevel(), level);

    const Samples largest = voiced(30000, 11025);
    EXPECT_GE(processing.Add16BitData(largest.data(), 11025), 0);
    EXPECT_FALSE(processing.mClearRequested);
}

// ---------------------------------------------------------------------------------
// Clearing: nothing of a discarded utterance reaches the next one.

TEST(SoundProcessing, ClearingDropsWhatThePipelinesStillHold) {
    const Samples next = [] {
        Samples s;
        for (int i = 0; i < 5; ++i)
            s.insert(s.end(), kMicBuffer, 0);
        for (int i = 0; i < 8; ++i) {
            Samples v = voiced(20000 + 1000 * i);
            s.insert(s.end(), v.begin(), v.end());
        }
        for (int i = 0; i < 6; ++i)
            s.insert(s.end(), kMicBuffer, 0);
        return s;
    }();
    auto feed = [](SoundProcessing& p, const Samples& s) {
        for (size_t at = 0; at < s.size(); at += kMicBuffer)
            p.Add16BitData(s.data() + at, kMicBuffer);
        p.FlushProcessingBuffer();
    };

    SoundProcessing fresh(kCapacity, kChunk);
    feed(fresh, next);

    SoundProcessing reused(kCapacity, kChunk);
    reused.Add16BitData(quiet().data(), kMicBuffer);
    for (int i = 0; i < 6; ++i)
        reused.Add16BitData(voiced(31000, kMicBuffer).data(), kMicBuffer);
    ASSERT_GT(reused.ProcessedCount(), 0);
    reused.mClearRequested = true; // the player started half-way through
    feed(reused, next);

    ASSERT_EQ(reused.ProcessedCount(), fresh.ProcessedCount());
    EXPECT_TRUE(std::equal(fresh.ProcessedBuffer(), fresh.ProcessedBuffer() + fresh.ProcessedCount(),
                           reused.ProcessedBuffer()));
    for (int v = 0; v < SoundProcessing::kVoiceProcessorCount; ++v) {
        const VoiceProcessing& a = fresh.VoiceProcessor(v);
        const VoiceProcessing& b = reused.VoiceProcessor(v);
        ASSERT_EQ(a.audioBufferProcessedIndex(), b.audioBufferProcessedIndex());
        EXPECT_TRUE(std::equal(a.samples(), a.samples() + a.audioBufferProcessedIndex(), b.samples())) << v;
    }
    fresh.SetVoicesCount(6);
    reused.SetVoicesCount(6);
    EXPECT_EQ(readChorus(fresh), readChorus(reused));
}

// ---------------------------------------------------------------------------------
// The chorus read-out, with scripted voices so that every output sample is known.

struct ChorusCase {
    std::string name;
    int voices;
    unsigned start;
    int maxCount;
    int expectedCount;
    std::map<int, int> expected; // absolute position -> sample; every other sample is 0
};

void PrintTo(const ChorusCase& c, std::ostream* os) {
    *os << c.name;
}

class ChorusReadOut : public ::testing::TestWithParam<ChorusCase> {
  protected:
    // The main voice peaks at 0.5, so the normalisation factor is 50000.
    static std::vector<float> script(std::initializer_list<std::pair<int, float>> impulses) {
        std::vector<float> s(11025, 0.0f);
        for (auto [at, value] : impulses)
            s[static_cast<size_t>(at)] = value;
        return s;
    }
    SoundProcessing processing{
        kCapacity, kChunk,
        scripted({{6, script({{1000, 0.5f}, {3000, 0.25f}, {5000, 0.2f}, {7000, -0.2f}})},
                  {2, script({{2000, 0.5f}, {4776, 0.2f}, {10500, 0.5f}})},
                  {10, script({{6552, -0.2f}, {8000, 0.9f}, {11000, 0.5f}})}})};
};

// Main voice at +200: 1200, 3200, 5200, 7200. Voice processor 1 (+10) at +648, +800 and
// +150 for voices 1, 3, 5; voice processor 0 (+2) at +424 and +1000 for voices 2, 4.
const std::map<int, int> kMainOnly = {{1200, 25000}, {3200, 12500}, {5200, 10000}, {7200, -10000}};
const std::map<int, int> kTwoVoices = {{1200, 25000}, {3200, 12500},
                                       {5200, 10000}, {7200, -22000}, // -0.2 and -0.2 mix to -0.44
                                       {8648, 25000},                 // 0.9 x 50000 saturates
                                       {11648, 25000}};
const std::map<int, int> kThreeVoices = {
    {1200, 25000},  {2424, 25000}, {3200, 12500},  {5200, 18000}, // 0.2 and 0.2 mix to 0.36
    {7200, -22000}, {8648, 25000}, {10924, 25000}, {11648, 25000}};
const std::map<int, int> kSixVoices = {
    {1200, 25000},  {2424, 25000},  {3000, 25000},  {3200, 12500}, {5200, 18000}, {5776, 10000},
    {6702, -10000}, {7200, -22000}, {7352, -10000}, {8150, 25000}, {8648, 25000}, {8800, 25000},
    {10924, 25000}, {11150, 25000}, {11500, 25000}, {11648, 25000}}; // 11800 lies past the end (11673)

const std::vector<ChorusCase> kChorusCases = {
    {"NoVoicesCountIsTheMainVoice", 0, 0, 20000, 11673, kMainOnly},
    {"OneVoice", 1, 0, 20000, 11673, kMainOnly},
    {"NegativeVoicesCountIsTheMainVoice", -1, 0, 20000, 11673, kMainOnly},
    {"TwoVoices", 2, 0, 20000, 11673, kTwoVoices},
    {"ThreeVoices", 3, 0, 20000, 11673, kThreeVoices},
    {"SixVoices", 6, 0, 20000, 11673, kSixVoices},
    {"NineVoicesAreSix", 9, 0, 20000, 11673, kSixVoices},
    {"ABlockAsThePlayerReadsIt", 6, 5000, 1024, 1024, kSixVoices},
    {"TheLastBlockIsShort", 6, 11600, 1024, 73, kSixVoices},
    {"NothingAtTheEnd", 6, 11673, 1024, 0, kSixVoices},
    {"NothingPastTheEnd", 6, 4000000000u, 1024, 0, kSixVoices},
};

TEST_P(ChorusReadOut, MixesDelayedNormalisedVoices) {
    const ChorusCase& c = GetParam();
    processing.Add16BitData(quiet().data(), kMicBuffer);
    processing.Add16BitData(voiced(30000, 11025).data(), 11025); // speech: 11025 samples per voice
    ASSERT_EQ(processing.ProcessedCount(), 11025);
    ASSERT_FLOAT_EQ(processing.Peak(), 0.5f);
    processing.SetVoicesCount(c.voices);

    std::vector<int16_t> out(static_cast<size_t>(std::max(c.maxCount, 1)), 7);
    ASSERT_EQ(processing.ReadFromBuffer(out.data(), c.start, c.maxCount), c.expectedCount);
    for (int k = 0; k < c.expectedCount; ++k) {
        const int position = static_cast<int>(c.start) + k;
        auto found = c.expected.find(position);
        ASSERT_EQ(out[static_cast<size_t>(k)], found == c.expected.end() ? 0 : found->second)
            << "at position " << position;
    }
}

INSTANTIATE_TEST_SUITE_P(SoundProcessing, ChorusReadOut, ::testing::ValuesIn(kChorusCases),
                         [](const auto& info) { return info.param.name; });

TEST(SoundProcessing, ChorusEndsBeforeTheTrailingCutAndCopiesFromTheStart) {
    SoundProcessing processing(kCapacity, kChunk, scripted({{6, constantScript(0.25f, 11025)}}));
    processing.Add16BitData(quiet().data(), kMicBuffer);
    processing.Add16BitData(voiced(30000, 11025).data(), 11025);
    for (int i = 0; i < 5; ++i)
        processing.Add16BitData(quiet().data(), kMicBuffer);
    ASSERT_TRUE(processing.mProcessingDone);
    ASSERT_EQ(processing.TrailingCut(), 2757); // 5515 x 0.5 at a speed ratio of 1
    const int last = 11025 + 5 * kMicBuffer - 2757;

    Samples copy(20000, 7);
    ASSERT_EQ(processing.CopyBuffer(copy.data(), 20000), last + 648);
    EXPECT_EQ(copy[199], 0);
    EXPECT_EQ(copy[200], 25000);
    EXPECT_EQ(copy[11224], 25000);
    EXPECT_EQ(copy[11225], 0);
    EXPECT_EQ(Samples(copy.begin(), copy.begin() + last + 648), readChorus(processing));
}

TEST(SoundProcessing, SilentUtteranceReadsOutAsSilence) {
    SoundProcessing processing(kCapacity, kChunk, scripted({}));
    processing.Add16BitData(quiet().data(), kMicBuffer);
    processing.Add16BitData(voiced().data(), kMicBuffer);
    processing.SetVoicesCount(6);
    ASSERT_EQ(processing.Peak(), 0.0f);
    const Samples chorus = readChorus(processing);
    EXPECT_EQ(chorus.size(), static_cast<size_t>(kMicBuffer + 648));
    EXPECT_TRUE(std::all_of(chorus.begin(), chorus.end(), [](int16_t s) { return s == 0; }));
}

// ---------------------------------------------------------------------------------
// Real speech and real tones through SoundTouch.

TEST(SoundProcessing, SpokenPhraseIsFoundOnceAndItsLevelsHandedOverTwice) {
    const std::string dir = testenv::makeScratchDir("speech");
    const Samples recording = speechfixtures::readWav(speechfixtures::makeSpeech(
        dir, "phrase", "Hello there, little friends. Sing it back to me.", 1.0, 1.5, -50));

    SoundProcessing processing(kCapacity, kChunk);
    RecordingReceiver receiver;
    processing.mAnimationTarget = &receiver;
    processing.SetVoicesCount(6);
    MicrophoneFeed feed{processing};
    feed.recording(recording);

    ASSERT_TRUE(processing.mProcessingDone);
    EXPECT_EQ(feed.flushes, 1);
    // The speech begins 1.0 s in, around the tenth buffer.
    EXPECT_GE(feed.speechStartBuffer, 9);
    EXPECT_LE(feed.speechStartBuffer, 11);
    EXPECT_EQ(processing.TrailingCut(), 2397);

    // Levels: at the end of the last buffer and again after the flush, the second time
    // with the flushed tail's levels added.
    ASSERT_EQ(receiver.handOvers.size(), 2u);
    const auto& first = receiver.handOvers[0];
    const auto& second = receiver.handOvers[1];
    EXPECT_EQ(second.count, processing.NextLevel() - 4);
    EXPECT_GE(second.count, first.count);
    EXPECT_TRUE(std::equal(first.levels.begin(), first.levels.end(), second.levels.begin()));
    EXPECT_EQ(second.repeat, 0);
    // The mouth moves: closed in the pauses, well open on the loud syllables.
    EXPECT_EQ(*std::min_element(second.levels.begin(), second.levels.end()), 0);
    EXPECT_GE(*std::max_element(second.levels.begin(), second.levels.end()), 6 << 10);
    for (int level : second.levels)
        EXPECT_EQ(level % 1024, 0);

    // The voice runs 1.15 times faster: about (speech + 0.1 s lead-in + 0.5 s of
    // silence) / 1.15 processed samples.
    const auto loudest =
        std::find_if(recording.rbegin(), recording.rend(), [](int16_t s) { return std::abs(s) > 2000; });
    const double spokenSeconds = (recording.rend() - loudest) / 11025.0 - 1.0 + 0.1 + 0.5;
    EXPECT_NEAR(processing.ProcessedCount() / 11025.0, spokenSeconds / 1.15, 0.25);

    const Samples chorus = readChorus(processing);
    const int produced =
        std::max({processing.ProcessedCount(), processing.VoiceProcessor(0).audioBufferProcessedIndex(),
                  processing.VoiceProcessor(1).audioBufferProcessedIndex()});
    EXPECT_EQ(static_cast<int>(chorus.size()), produced - 2397 + 648);
    const int peak = std::abs(*std::max_element(
        chorus.begin(), chorus.end(), [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); }));
    EXPECT_GE(peak, 24990);
    EXPECT_LE(peak, 25000);
}

TEST(SoundProcessing, VoicesArePitchedBySemitonesAndSpedUp) {
    const std::string dir = testenv::makeScratchDir("tone");
    const Samples recording =
        speechfixtures::readWav(speechfixtures::makeTone(dir, "tone", 200, 2.0, 0.5, 0.5, 1.0));
    SoundProcessing processing(kCapacity, kChunk);
    MicrophoneFeed feed{processing};
    feed.recording(recording);
    ASSERT_EQ(feed.flushes, 1);

    // Processed 0.4 s to 1.4 s lies inside the tone.
    const size_t from = 4410, length = 11025;
    auto pitchOf = [&](const float* voice, int produced) {
        EXPECT_GE(produced, static_cast<int>(from + length));
        return speechfixtures::dominantFrequency(voice + from, length, 120.0, 600.0);
    };
    struct Voice {
        const char* name;
        int semitones;
        double measured;
    };
    const VoiceProcessing& low = processing.VoiceProcessor(0);
    const VoiceProcessing& high = processing.VoiceProcessor(1);
    const Voice voices[] = {
        {"main", 6, pitchOf(processing.ProcessedBuffer(), processing.ProcessedCount())},
        {"first extra", 2, pitchOf(low.samples(), low.audioBufferProcessedIndex())},
        {"second extra", 10, pitchOf(high.samples(), high.audioBufferProcessedIndex())},
    };
    for (const Voice& v : voices) {
        const double expected = 200.0 * std::pow(2.0, v.semitones / 12.0) * 1.15;
        EXPECT_NEAR(v.measured / expected, 1.0, 0.01)
            << v.name << ": " << v.measured << " Hz, expected " << expected;
    }
}

} // namespace
