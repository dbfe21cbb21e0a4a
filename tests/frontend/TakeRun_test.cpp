// A take end to end in the headless program: a script presses the record button, the
// characters repeat a spoken phrase, the button stops the take, the share sheet's "Play"
// replays it. The speaker file and the PNG frames show the replay as the take was heard
// and seen.
#include "platform/graphics/ImageCodec.h"
#include "tests/frontend/ProgramRun.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace programtest;

namespace {

TEST(TakeRun, AScriptedTakeOfARepeatedPhraseReplaysWhatWasHeardAndSeen) {
    const std::string dir = testenv::makeScratchDir("take"), frames = dir + "/frames";
    const std::string phrase = makePhrase(dir, 1.0, 4.0), speaker = dir + "/out.wav";
    // The record button's middle, twice; then "Play", the first button of the phone's sheet.
    writeText(dir + "/script.json", R"({ "events": [ { "at": 0.5, "tap": [30, 30] },
                                                  { "at": 7.5, "tap": [30, 30] },
                                                  { "at": 8.0, "tap": [160, 174] } ] })");
    const Finished run = programtest::run(programPath(),
                                          {"--headless", "--documents", dir + "/Documents", "--mic", phrase,
                                           "--speaker", speaker, "--frames", frames, "--script",
                                           dir + "/script.json", "--seed", "3", "--until", "15.5"},
                                          dir);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.status;
    ASSERT_EQ(run.status, 0) << run.err;

    // The chorus heard during the take comes back, sample for sample, in the replay.
    const std::vector<int16_t> heard = readSamples(speaker);
    const std::vector<int16_t> live(heard.begin(), heard.begin() + long(7.5 * kRate));
    const std::vector<int16_t> replayed(heard.begin() + long(8.0 * kRate), heard.end());
    const Loud chorus = loudness(live), again = loudness(replayed);
    ASSERT_GT(chorus.first, 0) << "the phrase was repeated during the take";
    ASSERT_GT(again.first, 0) << "the replay sounded";
    const long shift = long(8.0 * kRate) + again.first - chorus.first; // samples from take to replay
    EXPECT_EQ(again.last - again.first, chorus.last - chorus.first);
    long differ = 0;
    for (long i = chorus.first; i <= chorus.last; ++i)
        if (heard[size_t(i + shift)] != heard[size_t(i)]) ++differ;
    EXPECT_EQ(differ, 0) << "samples of the replayed chorus that differ from the live one";
    EXPECT_LT(double(shift) / kRate, 8.0) << "the time spent listening is not replayed";

    // The frames: the scene during the chorus, and again in the replay at the same moment
    // of the take (one frame either way: the frames are 0.1 s apart on both sides). A take
    // keeps one picture per layer and 0.1 s, the last one shown, so now and then a live
    // frame showed a picture the take has replaced.
    const double offset = double(shift) / kRate;
    const double from = double(chorus.first) / kRate, to = double(chorus.last) / kRate;
    int compared = 0, alike = 0;
    for (double t = std::ceil(from * 10) / 10; t < to; t += 0.1) {
        SCOPED_TRACE("live frame at " + std::to_string(t) + " s");
        const auto seen = frameAt(frames, t);
        ASSERT_TRUE(seen);
        double best = 1e9;
        for (const double d : {-0.1, 0.0, 0.1}) {
            const auto shown = frameAt(frames, t + offset + d);
            ASSERT_TRUE(shown);
            best = std::min(best, sceneDifference(*seen, *shown));
        }
        ++compared;
        if (best < 0.05) ++alike;
    }
    EXPECT_GT(compared, 10);
    EXPECT_GE(alike, compared * 8 / 10) << "the replay shows the scene as it was";
    // While the take replays, the scene differs from the listening scene after it.
    EXPECT_GT(sceneDifference(*frameAt(frames, from + 0.5), *frameAt(frames, 1.0)), 0.5)
        << "the chorus moved the mouths";
}

} // namespace
