// The take in the whole application, headless on the virtual clock: recording with the
// record button while the characters listen and repeat, the countdown and the stop at 45 s
// on the take's clock, the answer written in when a take stops during listening, the
// chorus already playing when a take starts, the replay in step with the take's sound,
// the share sheet's choices on phone and tablet, and the application resigning active
// during a take or a replay.
#include "animation/BacteriaAnimView.h"
#include "platform/net/reachability/backends/scripted/ScriptedReachability.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Notifications.h"
#include "recording/RecordingAnimation.h"
#include "tests/app/HeadlessToy.h"
#include "tests/support/Correlation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

using namespace toytest;

namespace {

bool shows(const plat::Button& button, const std::string& image) {
    return button.backgroundImageForState(plat::ControlState::Normal) == plat::imageNamed(image);
}

std::vector<std::string> titlesOf(const plat::ActionSheet& sheet) {
    std::vector<std::string> titles;
    for (int i = 0; i < sheet.numberOfButtons(); ++i)
        titles.push_back(sheet.buttonTitleAtIndex(i));
    return titles;
}

bool controlsShown(const MumbletViewController& screen) {
    return !screen.recordVideoButton()->isHidden() && !screen.btnBacteriaDonut()->isHidden() &&
           !screen.btnBacteriaPill()->isHidden() && !screen.btnBacteriaNeedle()->isHidden();
}

// Whether the replay's layer views show output frame `k` of the take.
bool showsFrame(RecordingAnimation& replay, const AnimLayeredImage& frame) {
    for (const AnimRecordingImage& event : frame.layeredImages()) {
        const auto view = replay.getImageViewForLayerImage(event.layerIndexKey());
        if (event.isNullImage()) {
            if (!view->isHidden()) return false;
            continue;
        }
        if (view->isHidden() || view->image() != SoundAnimation::loadCachedImageWithPath(*event.imagePath) ||
            view->frame().origin.x != event.imagePosition.x ||
            view->frame().origin.y != event.imagePosition.y)
            return false;
    }
    return true;
}

bool isMouthFrame(const AnimRecordingImage& event) {
    return event.imagePath && event.imagePath->find("/talk/") != std::string::npos;
}

// Output frames in which some character shows a mouth frame.
std::set<long> mouthFrames(const AnimRecording& take) {
    std::set<long> frames;
    const auto& list = take.imagePaths();
    for (size_t k = 0; k < list.size(); ++k)
        for (const AnimRecordingImage& event : list[k].layeredImages())
            if (isMouthFrame(event)) frames.insert(long(k));
    return frames;
}

// Chooses "Play" on the sheet and follows the replay to its end: until the output reports
// running (within `latestStart` seconds) the replay holds its first frame; from then on
// every 0.01 s the layer views show the frame list's frame for that moment (the one due,
// or the one before it while the 0.1 s frame timer has not ticked yet), with both mouths
// open while the take's sound is loud.
double replayInStep(HeadlessToy& toy, const char* label, double latestStart = 0.2) {
    SCOPED_TRACE(label);
    MumbletViewController& screen = toy.screen();
    AnimRecording& take = AnimRecording::sharedRecording();
    const auto sheet = visibleSheet(screen);
    if (!sheet) {
        ADD_FAILURE() << "no sheet to play from";
        return 0;
    }
    const size_t starts = toy.outputStarts().size();
    const double pressed = toy.now();
    pressTitle(*sheet, "Play");
    EXPECT_TRUE(screen.isAnimationsReplayInProgress());
    EXPECT_TRUE(shows(*screen.recordVideoButton(), "RecButton3.png"));
    EXPECT_FALSE(screen.recordVideoButton()->isHidden());
    EXPECT_TRUE(screen.btnBacteriaDonut()->isHidden());
    EXPECT_TRUE(HeadlessToy::app().isIdleTimerDisabled());

    const auto& frames = take.imagePaths();
    const double length = double(frames.size()) / 10.0;
    std::vector<std::string> misses, early;
    long loudMouths = 0, loudFrames = 0;
    const int32_t audioLength = take.currentAudioFrame();
    const int16_t* audio = take.audioBuffer();
    for (double t = 0.005; t < length + latestStart + 0.3; t += 0.01) {
        toy.runUntil(pressed + t);
        if (!screen.isAnimationsReplayInProgress()) continue;
        if (toy.outputStarts().size() <= starts) {
            if (screen.recAnimation()->totalFramesPlayed() != 1 ||
                !showsFrame(*screen.recAnimation(), frames[0]))
                early.push_back(std::to_string(t));
            continue;
        }
        const double e = toy.now() - toy.outputStarts()[starts];
        const long due = std::lround(e * 10.0);
        bool found = false;
        for (long k : {due, due - 1}) {
            k = std::min(k, long(frames.size()) - 1); // the last frame stays until the next tick ends it
            if (k >= 0 && showsFrame(*screen.recAnimation(), frames[size_t(k)])) found = true;
        }
        if (!found) misses.push_back(std::to_string(e));
        // While the take's sound is loud, every character shows a mouth frame.
        const long sample = long(e * kRate);
        if (sample < audioLength && std::abs(int(audio[sample])) > 3000 && due < long(frames.size())) {
            ++loudFrames;
            const auto& events = frames[size_t(due)].layeredImages();
            if (std::count_if(events.begin(), events.end(), isMouthFrame) == 2) ++loudMouths;
        }
    }
    EXPECT_TRUE(early.empty()) << "the frames ran on before the sound, from "
                               << (early.empty() ? "" : early[0]) << " s after Play";
    EXPECT_TRUE(misses.empty()) << misses.size() << " moments show another frame, the first at "
                                << (misses.empty() ? "" : misses[0]) << " s";
    EXPECT_GT(loudFrames, 20);
    EXPECT_GE(loudMouths, loudFrames * 9 / 10) << "both mouths move while the chorus plays";

    if (toy.outputStarts().size() != starts + 1) {
        ADD_FAILURE() << "not one output start for the replay";
        return 0;
    }
    EXPECT_LT(toy.outputStarts()[starts] - pressed, latestStart);
    EXPECT_FALSE(screen.isAnimationsReplayInProgress()) << "the replay ended by itself";
    EXPECT_TRUE(visibleSheet(screen)) << "and the sheet came back";
    EXPECT_TRUE(shows(*screen.recordVideoButton(), "RecButton1.png"));
    EXPECT_FALSE(HeadlessToy::app().isIdleTimerDisabled());
    for (const auto& view : screen.myAnimatedView()->subviews())
        EXPECT_NE(dynamic_cast<BacteriaAnimView*>(view.get()), nullptr) << "a layer view was left behind";

    return toy.outputStarts()[starts];
}

// The ended take's audio (a take that is ready for a new start collects sound again).
Samples takeAudio() {
    const AnimRecording& take = AnimRecording::sharedRecording();
    return Samples(take.audioBuffer(), take.audioBuffer() + take.currentAudioFrame());
}

// The first sample at or after `sample` that begins one of the sound device's periods of
// 512 samples, counted from the launch.
long firstPeriodAfter(long sample) {
    return sample + (512 - sample % 512) % 512;
}

// The replays started at `starts` (seconds since the launch) played `audio`, the take's:
// from the first period the sound device played after the start (its latency is one
// period of 512 samples), sample for sample, each followed by silence for `silentAfter` seconds.
void replaysSoundedLike(HeadlessToy& toy, const Samples& audio, const std::vector<double>& starts,
                        double silentAfter) {
    const Samples out = toy.speaker();
    const long length = long(audio.size());
    ASSERT_GT(peakOf(audio), 10000);
    for (const double start : starts) {
        SCOPED_TRACE("replay at " + std::to_string(start) + " s");
        const long from = std::lround(start * kRate);
        ASSERT_GE(long(out.size()), from + 512 + length + long(silentAfter * kRate));
        // The device plays whole periods counted from the launch: the first after the start.
        const long offset = firstPeriodAfter(from) - from;
        EXPECT_EQ(peakOf(out, from - long(0.3 * kRate), from + offset), 0) << "silence before";
        long differ = 0;
        for (long i = 0; i < length; ++i)
            if (out[size_t(from + offset + i)] != audio[size_t(i)]) ++differ;
        EXPECT_EQ(differ, 0) << "samples of the replay that are not the take's, from " << offset
                             << " samples after the start";
        EXPECT_EQ(peakOf(out, from + offset + length, from + offset + length + long(silentAfter * kRate)), 0);
    }
}

// A count of samples in seconds, to the tenth of a millisecond.
std::string secondsOf(long samples) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", double(samples) / kRate);
    return text;
}

// The lag, in samples, at which `part` best matches `out` from sample `from`: the peak of
// their normalised cross-correlation over lags of up to `range` samples either way.
long bestLag(const Samples& part, const Samples& out, long from, long range) {
    const long length = long(part.size());
    long best = 0;
    double bestScore = -2;
    for (long lag = -range; lag <= range; ++lag) {
        const long at = from + lag;
        if (at < 0 || at + length > long(out.size())) continue;
        const double score = testenv::normalisedCorrelation(part, 0, out, at, length);
        if (score > bestScore) bestScore = score, best = lag;
    }
    return best;
}

// Presses the record button half a second after the launch.
void startTakeHalfASecondIn(HeadlessToy& toy) {
    toy.runUntil(0.5);
    HeadlessToy::press(*toy.screen().recordVideoButton());
}

// A take of the phrase and its chorus, stopped at 8 s; true when its sheet shows.
bool recordThePhraseAndItsChorus(HeadlessToy& toy) {
    startTakeHalfASecondIn(toy);
    toy.runUntil(8.0);
    HeadlessToy::press(*toy.screen().recordVideoButton());
    return visibleSheet(toy.screen()) != nullptr;
}

// ---- Recording, stopping and replaying ----

TEST(Take, ARepeatedPhraseIsRecordedStoppedByTheButtonAndReplayedInStepWithItsSound) {
    testenv::SeededRandom seed(3);
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    AnimRecording& take = AnimRecording::sharedRecording();
    toy.runUntil(0.5);
    EXPECT_TRUE(shows(*screen.recordVideoButton(), "RecButton1.png"));
    HeadlessToy::press(*screen.recordVideoButton());
    ASSERT_TRUE(take.isRecording());
    EXPECT_TRUE(screen.isTakeTimerRunning());
    // The button blinks every 0.5 s.
    std::vector<std::string> blink;
    toy.every(0.5, 0.51, 2.01, [&](double) {
        blink.push_back(shows(*screen.recordVideoButton(), "RecButton0.png")   ? "0"
                        : shows(*screen.recordVideoButton(), "RecButton2.png") ? "2"
                                                                               : "?");
    });
    EXPECT_TRUE(shows(*screen.recordVideoButton(), "RecButton0.png"));
    // The phrase is said from 1 s and repeated; the take goes on until the button.
    toy.runUntil(8.0);
    EXPECT_EQ(blink, (std::vector<std::string>{"0", "2", "0", "2"}));
    ASSERT_EQ(toy.outputStarts().size(), 1u) << "the phrase was repeated during the take";
    EXPECT_EQ(screen.countDownLabel()->text(), "");
    HeadlessToy::press(*screen.recordVideoButton());
    EXPECT_FALSE(take.isRecording());
    EXPECT_FALSE(screen.isTakeTimerRunning());
    EXPECT_TRUE(screen.animationsPaused());
    EXPECT_TRUE(shows(*screen.recordVideoButton(), "RecButton1.png"));
    EXPECT_TRUE(screen.recordVideoButton()->isHidden()) << "the sheet hides every control";
    const auto sheet = visibleSheet(screen);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(titlesOf(*sheet), (std::vector<std::string>{"Play", "Save to Photos", "Upload to YouTube",
                                                          "Upload to Facebook", "Send via E-Mail", "Close"}));
    EXPECT_EQ(sheet->cancelButtonIndex(), 5);

    // 7.5 s on the take's clock less the time spent listening; the chorus is in it.
    const std::set<long> mouths = mouthFrames(take);
    const Span chorus = loudSpan(Samples(take.audioBuffer(), take.audioBuffer() + take.currentAudioFrame()));
    ASSERT_GT(chorus.first, 0);
    EXPECT_GT(chorus.seconds(), 1.0);
    ASSERT_FALSE(mouths.empty());
    EXPECT_NEAR(*mouths.begin() / 10.0, chorus.first / kRate, 0.15) << "the mouths open with the chorus";
    EXPECT_NEAR(*mouths.rbegin() / 10.0, chorus.end / kRate, 0.3) << "and stop moving when it ends";

    const double first = replayInStep(toy, "first replay");
    const double second = replayInStep(toy, "second replay");
    const Samples audio = takeAudio();

    // The record button during a replay ends it and brings the sheet back.
    pressTitle(*visibleSheet(screen), "Play");
    toy.runUntil(toy.now() + 1.0);
    ASSERT_TRUE(screen.isAnimationsReplayInProgress());
    const double stopped = toy.now();
    HeadlessToy::press(*screen.recordVideoButton());
    EXPECT_FALSE(screen.isAnimationsReplayInProgress());
    EXPECT_TRUE(visibleSheet(screen));
    EXPECT_TRUE(screen.recAnimation()->animationPaused());
    EXPECT_EQ(screen.myAnimatedView()->subviews().size(), screen.arrBacteria().size())
        << "no layer view left";
    toy.runUntil(stopped + 0.5);

    // "Close" drops the take's export files and returns to the listening characters 0.1 s
    // later; the frame images beside the export folder stay.
    const std::filesystem::path exportFolder = MumbletViewController::documentsPath("AR");
    std::filesystem::create_directories(exportFolder);
    std::ofstream(exportFolder / "AR_Video.mp4") << "video";
    pressTitle(*visibleSheet(screen), "Close");
    EXPECT_FALSE(std::filesystem::exists(exportFolder));
    EXPECT_FALSE(visibleSheet(screen));
    toy.runUntil(stopped + 0.59);
    EXPECT_TRUE(screen.animationsPaused());
    toy.runUntil(stopped + 0.61);
    EXPECT_FALSE(screen.animationsPaused());
    EXPECT_TRUE(controlsShown(screen));
    EXPECT_TRUE(screen.audioController()->recorder().mIsRunning) << "listening again";

    replaysSoundedLike(toy, audio, {first, second}, 0.5);
    EXPECT_EQ(peakOf(toy.speaker(), long((stopped + 0.1) * kRate)), 0) << "the third replay's sound stopped";
}

TEST(Take, WhenTheSoundOutputCannotStartTheReplayRunsInSilenceOnTheClockAndEndsAsAnyOther) {
    testenv::SeededRandom seed(3);
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    AnimRecording& take = AnimRecording::sharedRecording();
    ASSERT_TRUE(recordThePhraseAndItsChorus(toy));
    const auto& frames = take.imagePaths();
    ASSERT_GT(frames.size(), 30u);

    // A busy or missing sound card: the output refuses to start.
    toy.sound().failNextStarts(plat::AudioDirection::Output, 1);
    const size_t starts = toy.outputStarts().size();
    const double pressed = toy.now();
    pressTitle(*visibleSheet(screen), "Play");
    EXPECT_TRUE(screen.isAnimationsReplayInProgress());
    const double length = double(frames.size()) / 10.0;
    std::vector<std::string> misses;
    for (double t = 0.005; t < length - 0.1; t += 0.01) {
        toy.runUntil(pressed + t);
        ASSERT_TRUE(screen.isAnimationsReplayInProgress()) << "ended early, at " << t << " s";
        const long due = std::min(std::lround(t * 10.0), long(frames.size()) - 1);
        bool found = false;
        for (long k : {due, due - 1})
            if (k >= 0 && showsFrame(*screen.recAnimation(), frames[size_t(k)])) found = true;
        if (!found) misses.push_back(std::to_string(t));
    }
    EXPECT_TRUE(misses.empty()) << misses.size() << " moments show another frame, the first at "
                                << (misses.empty() ? "" : misses[0]) << " s";
    toy.runUntil(pressed + length + 0.3);
    EXPECT_FALSE(screen.isAnimationsReplayInProgress()) << "the replay ended by itself";
    EXPECT_EQ(toy.outputStarts().size(), starts) << "nothing was played";
    EXPECT_TRUE(visibleSheet(screen)) << "the sheet is back";
    EXPECT_TRUE(shows(*screen.recordVideoButton(), "RecButton1.png"));
    EXPECT_FALSE(HeadlessToy::app().isIdleTimerDisabled());
    for (const auto& view : screen.myAnimatedView()->subviews())
        EXPECT_NE(dynamic_cast<BacteriaAnimView*>(view.get()), nullptr) << "a layer view was left behind";

    // The next replay has its sound; closing the sheet brings the listening back.
    replayInStep(toy, "the replay with sound");
    const double closed = toy.now();
    pressTitle(*visibleSheet(screen), "Close");
    toy.runUntil(closed + 0.7);
    EXPECT_FALSE(screen.animationsPaused());
    EXPECT_TRUE(controlsShown(screen));
    EXPECT_TRUE(screen.audioController()->recorder().mIsRunning) << "listening again";
    EXPECT_EQ(peakOf(toy.speaker(), long((pressed - 0.1) * kRate), long((pressed + length) * kRate)), 0)
        << "the silent replay";
}

TEST(Take, AReplayWhoseLoudspeakerWakesLateHoldsItsFirstFrameUntilTheSoundRuns) {
    testenv::SeededRandom seed(3);
    HeadlessToy toy({phrases().one});
    ASSERT_TRUE(recordThePhraseAndItsChorus(toy));
    const Samples audio = takeAudio();

    // The output begins 0.3 s after the replay's Play, and says so only then.
    toy.sound().delayNextStarts(plat::AudioDirection::Output, 1, 0.3);
    const double pressed = toy.now();
    const double started = replayInStep(toy, "sound 0.3 s late", 0.4);
    EXPECT_GE(started - pressed, 0.3);
    toy.runUntil(toy.now() + 1.0);
    replaysSoundedLike(toy, audio, {started}, 0.5);
}

TEST(Take, ATakeStoppedWhileTheCharactersListenEndsWithTheirWholeAnswerThenClosedMouths) {
    // Whether the take began before the phrase or while the characters already listened to
    // it, the time they listen is not the take's, and their answer follows the stop.
    struct Start {
        double at;
        bool listening;
        const char* label;
    };
    for (const Start& start : {Start{0.5, false, "take started before the phrase"},
                               Start{1.8, true, "take started while they listen"}}) {
        SCOPED_TRACE(start.label);
        testenv::SeededRandom seed(3);
        HeadlessToy toy({phrases().two}); // the phrase, and again from about 7 s
        MumbletViewController& screen = toy.screen();
        AnimRecording& take = AnimRecording::sharedRecording();
        // When the characters began to listen, to the millisecond.
        double listenedFrom = -1;
        toy.every(0.001, 0.0005, 2.5, [&](double t) {
            if (listenedFrom < 0 && screen.currAnimation() == screen.listeningAnim()) listenedFrom = t;
        });
        toy.runUntil(start.at);
        ASSERT_EQ(screen.currAnimation() == screen.listeningAnim(), start.listening);
        HeadlessToy::press(*screen.recordVideoButton());
        // The phrase runs from 1 s to about 3 s: stop in its middle.
        toy.runUntil(2.5);
        ASSERT_EQ(screen.currAnimation(), screen.listeningAnim());
        const double clockAtStop = take.recordingTime() - take.listeningTime();
        // The take's clock has stood still since they began to listen, or since its start.
        ASSERT_GT(listenedFrom, 1.0);
        EXPECT_NEAR(clockAtStop, std::max(0.0, listenedFrom - start.at), 0.001);
        HeadlessToy::press(*screen.recordVideoButton());
        ASSERT_FALSE(take.isRecording());
        EXPECT_TRUE(toy.outputStarts().empty()) << "nothing was repeated aloud";

        // The take lasts until its last answer frame: the clock at the stop, then one 0.1 s
        // frame per level and 2n closed mouths.
        const int n = int(screen.arrBacteria().size());
        ASSERT_EQ(n, 2);
        const size_t levels = screen.talkAnimation()->audioChunks()->size();
        ASSERT_GT(levels, 5u);
        EXPECT_NEAR(take.recordingTime(), clockAtStop + 0.1 * double(levels + 2 * size_t(n)), 1e-6)
            << "the time spent listening is not the take's";

        // The answer's sound sits at the listening mark, where the clock stood when listening began.
        const int32_t mark = take.startListeningAudioFrame();
        EXPECT_NEAR(mark / kRate, clockAtStop, 0.01);
        const Samples audio = takeAudio();
        const Span answer = loudSpan(audio);
        ASSERT_GT(answer.first, 0) << "the answer is in the take";
        EXPECT_EQ(peakOf(audio, 0, mark), 0) << "nothing before the mark";
        EXPECT_LT(answer.first - mark, long(0.3 * kRate));
        EXPECT_GT(answer.seconds(), 0.5);

        // Every character's layer ends with one mouth frame per level from the mark, then 2n
        // closed mouths (frame 0 of its talk animation).
        for (const auto& character : screen.arrBacteria()) {
            SCOPED_TRACE("layer " + std::to_string(character->layerIndex()));
            const auto& events = take.animationLayers().at(character->layerIndex());
            ASSERT_GE(events.size(), levels + 2 * n);
            const std::string closed = *character->talkAnimation()->getImageAtIndex(0);
            const size_t tail = events.size() - 2 * size_t(n);
            for (size_t i = tail; i < events.size(); ++i)
                EXPECT_EQ(events[i].imagePath, closed) << i;
            EXPECT_NE(events[tail - 1].imagePath, closed) << "2n closed mouths, not more";
            const size_t first = tail - levels;
            EXPECT_NEAR(events[first].time, clockAtStop + 0.1, 1e-6)
                << "the answer starts one frame after the stop";
            for (size_t i = first; i < events.size(); ++i) {
                EXPECT_TRUE(isMouthFrame(events[i])) << i;
                EXPECT_NEAR(events[i].time - events[first].time, 0.1 * double(i - first), 1e-6) << i;
            }
            EXPECT_LT(events.back().time * 10, double(take.imagePaths().size()))
                << "the frame list shows them all";
        }
        const double replayed = replayInStep(toy, "the answer replayed");

        // Closed, the characters listen afresh: the phrase said again is repeated.
        pressTitle(*visibleSheet(screen), "Close");
        toy.runUntil(14.0);
        EXPECT_EQ(toy.outputStarts().size(), 2u);
        replaysSoundedLike(toy, audio, {replayed}, 0.3);
    }
}

TEST(Take, ATakeStoppedDuringTheRepeatEndsWithTheWholeChorusAndTheRestOfTheMouthFrames) {
    testenv::SeededRandom seed(3);
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    AnimRecording& take = AnimRecording::sharedRecording();
    startTakeHalfASecondIn(toy);
    for (double t = 3.0; t < 8.0 && toy.outputStarts().empty(); t += 0.1)
        toy.runUntil(t);
    ASSERT_EQ(toy.outputStarts().size(), 1u);
    toy.runUntil(toy.outputStarts()[0] + 0.6);
    ASSERT_EQ(screen.currAnimation(), screen.talkAnimation());
    const int32_t shownLevels = screen.arrBacteria()[0]->talkAnimation()->totalFramesPlayed();
    const double clockAtStop = take.recordingTime();
    HeadlessToy::press(*screen.recordVideoButton());
    ASSERT_FALSE(take.isRecording());

    // The whole chorus, though the loudspeaker played only its start.
    const Samples said = speechfixtures::readWav(phrases().one);
    const Span chorus = loudSpan(takeAudio());
    EXPECT_NEAR(chorus.seconds(), loudSpan(said).seconds() / 1.15, 0.15);
    EXPECT_NEAR(chorus.first, take.startListeningAudioFrame(), 0.2 * kRate);

    // The levels not shown yet, one frame each, then 2n closed mouths.
    const size_t levels = screen.talkAnimation()->audioChunks()->size();
    ASSERT_GT(levels, size_t(shownLevels) + 5);
    const size_t rest = levels - size_t(shownLevels);
    for (const auto& character : screen.arrBacteria()) {
        SCOPED_TRACE("layer " + std::to_string(character->layerIndex()));
        const auto& events = take.animationLayers().at(character->layerIndex());
        const std::string closed = *character->talkAnimation()->getImageAtIndex(0);
        ASSERT_GE(events.size(), rest + 4);
        const size_t tail = events.size() - 4;
        for (size_t i = tail; i < events.size(); ++i)
            EXPECT_EQ(events[i].imagePath, closed) << i;
        EXPECT_NE(events[tail - 1].imagePath, closed);
        EXPECT_NEAR(events[tail - rest].time, clockAtStop + 0.1, 1e-6) << "the rest follows the stop";
    }
}

TEST(Take, ATakeStartedWhileTheChorusPlaysHoldsItFromItsFirstSampleAsTheLoudspeakerPlayedIt) {
    // The run's first take, or one after an ended take, whichever way the screen came back
    // to listening: the sound already under way is the take's from its start, in step with
    // the loudspeaker and the mouths.
    enum class Before { Nothing, SheetClosed, BecameActive };
    for (const Before before : {Before::Nothing, Before::SheetClosed, Before::BecameActive}) {
        SCOPED_TRACE(before == Before::Nothing       ? "the first take"
                     : before == Before::SheetClosed ? "after a take whose sheet was closed"
                                                     : "after a take ended by resigning active");
        testenv::SeededRandom seed(3);
        HeadlessToy toy({phrases().one});
        MumbletViewController& screen = toy.screen();
        AnimRecording& take = AnimRecording::sharedRecording();
        if (before != Before::Nothing) {
            // A short take before the phrase (at 1 s), ended; the characters listen again.
            toy.runUntil(0.3);
            HeadlessToy::press(*screen.recordVideoButton());
            toy.runUntil(0.6);
            if (before == Before::SheetClosed) {
                HeadlessToy::press(*screen.recordVideoButton());
                pressTitle(*visibleSheet(screen), "Close");
            } else {
                HeadlessToy::app().resignActive();
                toy.runUntil(0.65);
                HeadlessToy::app().becomeActive();
            }
            toy.runUntil(0.9);
            ASSERT_FALSE(take.isRecording());
            ASSERT_FALSE(screen.animationsPaused());
        }
        for (double t = 1.0; t < 8.0 && toy.outputStarts().empty(); t += 0.01)
            toy.runUntil(t);
        ASSERT_EQ(toy.outputStarts().size(), 1u);
        const double chorusStart = toy.outputStarts()[0];
        toy.runUntil(chorusStart + 0.5);
        ASSERT_EQ(screen.currAnimation(), screen.talkAnimation());
        const double started = toy.now();
        HeadlessToy::press(*screen.recordVideoButton());
        toy.runUntil(started + 2.5);
        ASSERT_EQ(toy.outputStops().size(), 1u) << "the chorus ended during the take";
        const double clockAtStop = take.recordingTime();
        HeadlessToy::press(*screen.recordVideoButton());
        ASSERT_FALSE(take.isRecording());
        const Samples audio = takeAudio();
        const Samples out = toy.speaker();

        // The device began the chorus at its first period boundary after the output queue
        // started (as for a replay); the take kept what followed the take's start, so its
        // sample 0 is the loudspeaker's sample `heard`, within a sample of rounding.
        const long queued = std::lround(chorusStart * kRate);
        const long heard = firstPeriodAfter(queued) + long((started - chorusStart) * kRate);
        const long from = std::lround(started * kRate);
        const long lag =
            bestLag(Samples(audio.begin(), audio.begin() + long(0.5 * kRate)), out, from, long(0.5 * kRate));
        EXPECT_NEAR(lag, heard - from, 1)
            << "the take's sound at its time t is what the loudspeaker played at t + " << secondsOf(lag)
            << " s, not t + " << secondsOf(heard - from) << " s (the device's wait for its period)";
        // From its first sample on, the take holds what the loudspeaker played.
        const long at = std::abs(lag - (heard - from)) <= 1 ? from + lag : heard;
        const long length = std::min(long(clockAtStop * kRate), long(out.size()) - at);
        ASSERT_GT(length, long(2.0 * kRate));
        EXPECT_EQ(peakOf(audio, 0, long(0.1 * kRate)), peakOf(out, at, at + long(0.1 * kRate)))
            << "the take's first 0.1 s is the chorus the loudspeaker played then";
        long differ = 0, firstDiffer = -1;
        for (long i = 0; i < length; ++i)
            if (audio[size_t(i)] != out[size_t(at + i)] && differ++ == 0) firstDiffer = i;
        EXPECT_EQ(differ, 0) << "samples of the take that are not what the loudspeaker played, the first at "
                             << secondsOf(firstDiffer) << " s";
        EXPECT_GT(peakOf(audio, 0, length), 10000);

        // The mouths move until the take's sound ends (to the 0.1 s frame they show).
        const Span sound = loudSpan(audio);
        for (const auto& character : screen.arrBacteria()) {
            SCOPED_TRACE("layer " + std::to_string(character->layerIndex()));
            const std::string closed = *character->talkAnimation()->getImageAtIndex(0);
            double movedUntil = -1;
            for (const AnimRecordingImage& event : take.animationLayers().at(character->layerIndex()))
                if (isMouthFrame(event) && event.imagePath != closed) movedUntil = event.time + 0.1;
            EXPECT_NEAR(movedUntil, sound.end / kRate, 0.1) << "the mouths stop with the take's sound";
        }
    }
}

// ---- The 45 s limit ----

TEST(Take, ATakeStopsAt45sOnItsClockWithTheListeningNotCountedAndCountsDownTheLastTen) {
    for (const bool phrase : {false, true}) {
        SCOPED_TRACE(phrase ? "a phrase heard during the take" : "silence");
        HeadlessToy toy({phrase ? phrases().one : silence()});
        MumbletViewController& screen = toy.screen();
        AnimRecording& take = AnimRecording::sharedRecording();
        startTakeHalfASecondIn(toy);
        const double start = toy.now();
        // The time spent listening, once the phrase has been answered.
        double listened = 0;
        toy.at(20.0, [&] { listened = toy.now() - start - take.recordingTime(); });
        std::vector<std::pair<double, std::string>> texts; // wall time since the start, text
        double stoppedAt = -1;
        toy.every(0.5, 0.5 + 0.5 + 1e-4, 0.5 + 52.0, [&](double t) {
            if (stoppedAt < 0 && !take.isRecording()) stoppedAt = t - 1e-4 - 0.5;
            if (stoppedAt < 0) texts.emplace_back(t - 1e-4 - 0.5, screen.countDownLabel()->text());
        });
        toy.runUntil(53.0);
        if (phrase)
            EXPECT_GT(listened, 1.5);
        else
            EXPECT_EQ(listened, 0.0);
        // The first tick at which the take's clock reads 45 s.
        EXPECT_NEAR(stoppedAt, std::ceil((45.0 + listened) * 2) / 2, 1e-6);
        EXPECT_TRUE(visibleSheet(screen)) << "the sheet follows the stop";
        EXPECT_FALSE(screen.isTakeTimerRunning());
        std::vector<std::string> seen;
        for (const auto& [t, text] : texts) {
            const double clock = t - listened;
            const std::string expected = clock >= 35.0 ? std::to_string(int(std::floor(45.0 - clock))) : "";
            EXPECT_EQ(text, expected) << "at " << t << " s";
            if (!text.empty() && (seen.empty() || seen.back() != text)) seen.push_back(text);
        }
        if (!phrase) {
            EXPECT_EQ(seen,
                      (std::vector<std::string>{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}));
        }
        EXPECT_EQ(seen.back(), "0");
    }
}

// ---- The share sheet ----

struct SheetCase {
    bool tablet;
    bool mp4;
    std::vector<std::string> titles;
};

TEST(Take, TheSheetsChoicesDoWhatTheirTitlesSayOnPhoneAndTabletWithAndWithoutSaveToPhotos) {
    const std::vector<std::string> all{
        "Play", "Save to Photos", "Upload to YouTube", "Upload to Facebook", "Send via E-Mail", "Close"};
    const std::vector<std::string> noSave{"Play", "Upload to YouTube", "Upload to Facebook",
                                          "Send via E-Mail", "Close"};
    const SheetCase cases[] = {
        {false, true, all}, {false, false, noSave}, {true, true, all}, {true, false, noSave}};
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(std::string(c.tablet ? "tablet" : "phone") + (c.mp4 ? ", MP4" : ", AVI"));
        auto network = std::make_shared<plat::reachability_backends::ScriptedReachabilityBackend>();
        network->setState(network->oneLink(false, false));
        HeadlessToy toy(
            {.microphone = silence(), .tablet = c.tablet, .network = network, .aacEncoder = c.mp4});
        MumbletViewController& screen = toy.screen();
        ASSERT_EQ(AnimRecording::sharedRecording().isFFmpegVideo(), c.mp4);
        startTakeHalfASecondIn(toy);
        toy.runUntil(1.5);
        HeadlessToy::press(*screen.recordVideoButton());
        auto sheet = visibleSheet(screen);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(titlesOf(*sheet), c.titles);
        EXPECT_EQ(sheet->cancelButtonIndex(), c.tablet ? -1 : int(c.titles.size()) - 1);
        EXPECT_EQ(sheet->actionSheetStyle(),
                  c.tablet ? plat::ActionSheetStyle::Default : plat::ActionSheetStyle::BlackOpaque);

        const auto choose = [&](const std::string& title) {
            SCOPED_TRACE(title);
            auto shown = visibleSheet(screen);
            if (!shown) {
                screen.showActionSheet(); // as the sharing screen does when it closes
                shown = visibleSheet(screen);
            }
            ASSERT_TRUE(shown);
            pressTitle(*shown, title);
            EXPECT_FALSE(shown->isVisible());
        };
        const auto shared = [&](int32_t type) {
            EXPECT_EQ(screen.shareType(), type);
            EXPECT_TRUE(screen.animationsPaused());
            EXPECT_FALSE(visibleSheet(screen));
            EXPECT_TRUE(alertsIn(toy.window()).empty());
        };
        for (const std::string& title : c.titles) {
            if (title == "Play") {
                choose(title);
                EXPECT_TRUE(screen.isAnimationsReplayInProgress());
                HeadlessToy::press(*screen.recordVideoButton());
                EXPECT_TRUE(visibleSheet(screen));
            } else if (title == "Save to Photos") {
                choose(title), shared(4);
            } else if (title == "Send via E-Mail") {
                choose(title), shared(3);
            } else if (title == "Upload to YouTube" || title == "Upload to Facebook") {
                // Without internet: the alert, and after its "OK" the sheet again.
                const int32_t before = screen.shareType();
                choose(title);
                const auto alerts = alertsIn(toy.window());
                ASSERT_EQ(alerts.size(), 1u);
                EXPECT_EQ(alerts[0]->tag(), 33);
                EXPECT_EQ(alerts[0]->title(), "No internet connection");
                EXPECT_EQ(screen.shareType(), before);
                const double ok = toy.now();
                HeadlessToy::press(*alerts[0]->buttonAtIndex(0));
                EXPECT_FALSE(visibleSheet(screen));
                toy.runUntil(ok + 0.011);
                EXPECT_TRUE(visibleSheet(screen));
                // With it: the upload.
                network->setState(network->oneLink(true, true));
                choose(title), shared(title == "Upload to YouTube" ? 1 : 2);
                network->setState(network->oneLink(false, false));
            } else if (title == "Close") {
                choose(title);
                const double closed = toy.now();
                EXPECT_TRUE(screen.animationsPaused());
                toy.runUntil(closed + 0.11);
                EXPECT_FALSE(screen.animationsPaused());
                EXPECT_TRUE(controlsShown(screen));
                EXPECT_FALSE(visibleSheet(screen));
            }
        }
    }
}

TEST(Take, OnATabletTheSecondLateTapOutsideTheSheetClosesIt) {
    HeadlessToy toy({.microphone = silence(), .tablet = true});
    MumbletViewController& screen = toy.screen();
    startTakeHalfASecondIn(toy);
    toy.runUntil(1.0);
    HeadlessToy::press(*screen.recordVideoButton());
    ASSERT_TRUE(visibleSheet(screen));
    const auto outsideTap = [&] {
        HeadlessToy::app().sendTouches({{3, plat::TouchPhase::Began, {20, 1000}}});
        HeadlessToy::app().sendTouches({{3, plat::TouchPhase::Ended, {20, 1000}}});
    };
    // Within the first second: the sheet comes back and nothing is counted.
    struct Step {
        double at;
        bool sheetAfter;
        int counted;
    };
    for (const Step& step : {Step{1.5, true, 0}, Step{2.5, true, 1}, Step{2.9, false, 2}}) {
        SCOPED_TRACE(step.at);
        toy.runUntil(step.at);
        ASSERT_TRUE(visibleSheet(screen));
        outsideTap();
        EXPECT_FALSE(visibleSheet(screen));
        toy.runUntil(step.at + 0.02);
        EXPECT_EQ(bool(visibleSheet(screen)), step.sheetAfter);
        if (step.sheetAfter) {
            EXPECT_EQ(screen.actionSheetOutsideClicks(), step.counted);
        }
    }
    // Closed for good: the screen runs again.
    EXPECT_FALSE(screen.animationsPaused());
    EXPECT_TRUE(controlsShown(screen));
    EXPECT_EQ(screen.actionSheetOutsideClicks(), 0);

    // The tablet's sharing screen asks for the sheet from its own turn: it comes on the next.
    screen.showActionSheetIpadOnMainThread();
    EXPECT_FALSE(visibleSheet(screen));
    toy.runUntil(toy.now() + 0.001);
    EXPECT_TRUE(visibleSheet(screen));
    EXPECT_TRUE(screen.animationsPaused());
}

// ---- The application resigning active ----

TEST(Take, ResigningActiveEndsATakeWithoutTheSheetAndAReplayWithIt) {
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    AnimRecording& take = AnimRecording::sharedRecording();
    startTakeHalfASecondIn(toy);
    toy.runUntil(2.0);
    HeadlessToy::app().resignActive();
    EXPECT_FALSE(take.isRecording());
    EXPECT_FALSE(take.imagePaths().empty()) << "the take ended with its frames";
    EXPECT_FALSE(screen.isTakeTimerRunning());
    EXPECT_FALSE(visibleSheet(screen));
    EXPECT_TRUE(screen.animationsPaused());
    toy.runUntil(3.0);
    HeadlessToy::app().becomeActive();
    EXPECT_FALSE(screen.animationsPaused());
    EXPECT_TRUE(controlsShown(screen));

    // A replay: the sheet comes back and stays, paused, after becoming active.
    screen.showActionSheet();
    pressTitle(*visibleSheet(screen), "Play");
    toy.runUntil(3.5);
    ASSERT_TRUE(screen.isAnimationsReplayInProgress());
    HeadlessToy::app().resignActive();
    EXPECT_FALSE(screen.isAnimationsReplayInProgress());
    EXPECT_TRUE(screen.recAnimation()->animationPaused());
    EXPECT_TRUE(visibleSheet(screen));
    toy.runUntil(4.0);
    HeadlessToy::app().becomeActive();
    EXPECT_TRUE(screen.animationsPaused());
    EXPECT_TRUE(visibleSheet(screen));
}

} // namespace
