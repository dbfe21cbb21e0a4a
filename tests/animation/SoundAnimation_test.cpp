#include "animation/SoundAnimation.h"
#include "tests/animation/AnimationFixture.h"

#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using animtest::frameIndexOf;
using animtest::RecordingDelegate;
using animtest::RecordingTake;
using animtest::ScratchBundle;

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// One play on the virtual clock from time 0, with the main thread stalled, the audio
// start reported or the animation paused at the given times.
struct TimingCase {
    const char* name;
    int frames;
    int repeat;
    std::optional<std::vector<std::string>> sounds = {};
    std::vector<uint32_t> randoms = {};
    bool delegatePlaysSounds = false;
    bool armSoundSync = false;
    std::optional<double> syncAt = {};
    std::optional<double> stallAt = {};
    double stallFor = 0;
    std::optional<double> pauseAt = {};
    double runUntil = 2.0;
    // (due time, frame index, shown)
    std::vector<std::tuple<double, int, bool>> reports = {};
    std::vector<double> finishes = {};
    std::vector<double> soundTimes = {};
    std::vector<std::string> soundFiles = {}; // ends of the paths handed to the delegate
};

TEST(SoundAnimationTiming, FramesSoundsAndFinishFollowTheWallClock) {
    const std::vector<TimingCase> cases = {
        {.name = "five frames once",
         .frames = 5,
         .repeat = 1,
         .reports = {{0.0, 0, true}, {0.1, 1, true}, {0.2, 2, true}, {0.3, 3, true}, {0.4, 4, true}},
         .finishes = {0.5}},
        {.name = "twice, a sound at the start of each pass",
         .frames = 3,
         .repeat = 2,
         .sounds = std::vector<std::string>{"a", "b"},
         .randoms = {1, 2},
         .delegatePlaysSounds = true,
         .reports =
             {{0.0, 0, true}, {0.1, 1, true}, {0.2, 2, true}, {0.3, 0, true}, {0.4, 1, true}, {0.5, 2, true}},
         .finishes = {0.6},
         .soundTimes = {0.0, 0.3},
         // "b" is not in the bundle: its Documents path is used all the same.
         .soundFiles = {"documents/b.wav", "bundle/SoundsBacteria/a.wav"}},
        {.name = "repeat 0 loops until paused, without a finish",
         .frames = 2,
         .repeat = 0,
         .pauseAt = 0.45,
         .reports = {{0.0, 0, true}, {0.1, 1, true}, {0.2, 0, true}, {0.3, 1, true}, {0.4, 0, true}}},
        {.name = "one frame once", .frames = 1, .repeat = 1, .reports = {{0.0, 0, true}}, .finishes = {0.1}},
        {.name = "one frame looping is set once",
         .frames = 1,
         .repeat = 0,
         .pauseAt = 0.35,
         .reports = {{0.0, 0, true}}},
        {.name = "a 0.35 s stall reports the skipped frames at their due times",
         .frames = 10,
         .repeat = 1,
         .stallAt = 0.25,
         .stallFor = 0.35,
         .reports = {{0.0, 0, true},
                     {0.1, 1, true},
                     {0.2, 2, true},
                     {0.3, 3, false},
                     {0.4, 4, false},
                     {0.5, 5, false},
                     {0.6, 6, true},
                     {0.7, 7, true},
                     {0.8, 8, true},
                     {0.9, 9, true}},
         .finishes = {1.0}},
        {.name = "a stall past the last frame finishes in the same tick",
         .frames = 4,
         .repeat = 1,
         .stallAt = 0.15,
         .stallFor = 0.45,
         .reports = {{0.0, 0, true}, {0.1, 1, true}, {0.2, 2, false}, {0.3, 3, false}},
         .finishes = {0.6}},
        {.name = "a delegate that plays sounds holds the frames until the audio starts",
         .frames = 3,
         .repeat = 1,
         .sounds = std::vector<std::string>{"a"},
         .randoms = {0},
         .delegatePlaysSounds = true,
         .armSoundSync = true,
         .syncAt = 0.3,
         .reports = {{0.0, 0, true}, {0.4, 1, true}, {0.5, 2, true}},
         .finishes = {0.6},
         .soundTimes = {0.0},
         .soundFiles = {"bundle/SoundsBacteria/a.wav"}},
        {.name = "a delegate that plays no sounds gets none and nothing is held",
         .frames = 3,
         .repeat = 1,
         .sounds = std::vector<std::string>{"a"},
         .randoms = {0},
         .armSoundSync = true,
         .reports = {{0.0, 0, true}, {0.1, 1, true}, {0.2, 2, true}},
         .finishes = {0.3}},
        {.name = "an empty sound list chooses nothing",
         .frames = 2,
         .repeat = 1,
         .sounds = std::vector<std::string>{},
         .delegatePlaysSounds = true,
         .reports = {{0.0, 0, true}, {0.1, 1, true}},
         .finishes = {0.2}},
        {.name = "an empty folder ends each pass at once", .frames = 0, .repeat = 1, .finishes = {0.1}},
    };

    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchBundle bundle;
        bundle.addFrames("blink", c.frames);
        bundle.addSound("a");
        testenv::VirtualMainLoop main;
        testenv::ScriptedRandom random(c.randoms);
        RecordingTake take;
        RecordingDelegate delegate(c.delegatePlaysSounds);
        auto view = std::make_shared<plat::ImageView>();
        take.watch(view);

        auto animation = BacteriaAnimation::animationWithFolder("blink", c.sounds);
        animation->setRepeatCount(c.repeat);
        animation->setDelegate(&delegate);
        animation->setWaitForSoundSync(c.armSoundSync);
        plat::RunLoop& loop = main.loop();
        if (c.stallAt)
            loop.performAfterDelay(nullptr, "stall", {}, *c.stallAt,
                                   [&] { loop.virtualClock()->advance(c.stallFor); });
        if (c.syncAt)
            loop.performAfterDelay(nullptr, "sync", {}, *c.syncAt,
                                   [&] { animation->doSoundSyncWithTimeInterval(plat::now()); });
        if (c.pauseAt)
            loop.performAfterDelay(nullptr, "pause", {}, *c.pauseAt,
                                   [&] { animation->setAnimationPaused(true); });

        animation->play(view);
        main.runFor(c.runUntil);

        ASSERT_EQ(take.reports.size(), c.reports.size());
        for (size_t i = 0; i < c.reports.size(); ++i) {
            const auto& [due, frame, shown] = c.reports[i];
            SCOPED_TRACE("report " + std::to_string(i));
            ASSERT_TRUE(take.reports[i].path);
            EXPECT_EQ(frameIndexOf(*take.reports[i].path), frame);
            EXPECT_NEAR(take.reports[i].dueTime, due, 1e-9);
            EXPECT_EQ(take.reports[i].shown, shown);
            EXPECT_EQ(take.reports[i].layer, 0);
        }
        ASSERT_EQ(delegate.finishedAt.size(), c.finishes.size());
        for (size_t i = 0; i < c.finishes.size(); ++i)
            EXPECT_NEAR(delegate.finishedAt[i], c.finishes[i], 1e-9);
        if (!c.finishes.empty()) {
            EXPECT_EQ(delegate.finished, animation.get());
        }
        ASSERT_EQ(delegate.soundsAt.size(), c.soundTimes.size());
        for (size_t i = 0; i < c.soundTimes.size(); ++i)
            EXPECT_NEAR(delegate.soundsAt[i], c.soundTimes[i], 1e-9);
        for (size_t i = 0; i < c.soundFiles.size() && i < delegate.sounds.size(); ++i)
            EXPECT_TRUE(endsWith(delegate.sounds[i], c.soundFiles[i])) << delegate.sounds[i];
        // Finished or paused, the animation has let go of its timer.
        EXPECT_TRUE(animation->animationPaused());
        EXPECT_FALSE(animation->isPlaying());
    }
}

TEST(SoundAnimationTiming, ListenIsShownButNeverReported) {
    ScratchBundle bundle;
    bundle.addFrames("listen", 3);
    testenv::VirtualMainLoop main;
    RecordingTake take;
    auto view = std::make_shared<plat::ImageView>();

    auto listen = SoundAnimation::createWithFolder("listen", std::nullopt, true);
    ASSERT_EQ(listen->images().size(), 1u); // the listen pose is the folder's first file only
    listen->setRepeatCount(0);
    listen->setLayerIndex(2);
    listen->play(view);
    main.runFor(0.35);

    EXPECT_TRUE(view->image());
    EXPECT_TRUE(take.reports.empty());
}

TEST(SoundAnimationTiming, LayerFramesAreReportedAtTheViewOrigin) {
    ScratchBundle bundle;
    bundle.addFrames("sway", 2);
    testenv::VirtualMainLoop main;
    RecordingTake take;
    auto view = std::make_shared<plat::ImageView>(plat::Rect(30, 40, 137, 200));

    auto sway = BacteriaAnimation::animationWithFolder("sway", std::nullopt);
    sway->setLayerIndex(3);
    sway->setIsCachedAnimation(true);
    sway->play(view);
    main.runFor(0.05);
    view->setFrame(plat::Rect(35, 45, 137, 200)); // the character moves between frames
    main.runFor(0.1);

    ASSERT_EQ(take.reports.size(), 2u);
    EXPECT_EQ(take.reports[0].layer, 3);
    EXPECT_EQ(take.reports[0].position, (plat::Point{30, 40}));
    EXPECT_EQ(take.reports[1].position, (plat::Point{35, 45}));
    // A cached animation shows the cache's image.
    EXPECT_EQ(view->image(), SoundAnimation::loadCachedImageWithPath(*take.reports[1].path));
}

TEST(SoundAnimationTiming, PlayingAgainRestartsTheScheduleWithTheSameTimer) {
    ScratchBundle bundle;
    bundle.addFrames("crazy1", 4);
    testenv::VirtualMainLoop main;
    RecordingTake take;
    RecordingDelegate delegate(false);
    auto view = std::make_shared<plat::ImageView>();

    auto crazy = BacteriaAnimation::animationWithFolder("crazy1", std::nullopt);
    crazy->setDelegate(&delegate);
    crazy->play(view);
    main.runFor(0.23); // frames 0, 1, 2
    crazy->play(view); // at 0.23: frame 0 again, then on the old timer's ticks
    main.runFor(1.0);

    std::vector<int> frames;
    for (const auto& report : take.reports)
        frames.push_back(frameIndexOf(*report.path));
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 0, 1, 2, 3}));
    // The ticks stay at whole tenths; frame k of the new play is due at 0.23 + (k - 1) / 10.
    EXPECT_NEAR(take.reports[4].reportedAt, 0.3, 1e-9);
    EXPECT_NEAR(take.reports[4].dueTime, 0.33, 1e-9);
    ASSERT_EQ(delegate.finishedAt.size(), 1u);
    EXPECT_NEAR(delegate.finishedAt[0], 0.6, 1e-9);
}

TEST(SoundAnimationTiming, TheTimerKeepsAPlayingAnimationAliveUntilItStops) {
    ScratchBundle bundle;
    bundle.addFrames("eatPinkDonut", 3);
    testenv::VirtualMainLoop main;
    auto view = std::make_shared<plat::ImageView>();

    std::weak_ptr<SoundAnimation> weak;
    {
        auto eat = BacteriaAnimation::animationWithFolder("eatPinkDonut", std::nullopt);
        weak = eat;
        eat->play(view);
    }
    main.runFor(0.15);
    EXPECT_FALSE(weak.expired());
    main.runFor(1.0);
    EXPECT_TRUE(weak.expired());
}

TEST(SoundAnimationFiles, FramesInNumericOrderFromThePngOrJpegFolderOfTheDevice) {
    ScratchBundle bundle;
    bundle.addFrames("laugh", 12);
    bundle.addFrames("laugh", 3, "jpg");
    bundle.addFrames("laugh", 2, "png", "AnimationsBacteriaIpad");

    std::vector<int> order;
    auto laugh = BacteriaAnimation::animationWithFolder("laugh", std::nullopt);
    for (const std::string& path : laugh->images())
        order.push_back(frameIndexOf(path));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(SoundAnimation::animationWithFolder("laugh", std::nullopt)->images().size(), 3u);
    EXPECT_EQ(SoundAnimation::createWithFolder("laugh", std::nullopt, true)->images().size(), 12u);
    EXPECT_TRUE(SoundAnimation::createWithFolder("laugh", std::nullopt, true, false)->images().empty());
    EXPECT_TRUE(BacteriaAnimation::animationWithFolder("missing", std::nullopt)->images().empty());

    auto part = SoundAnimation::animationWithFolderFromFrame("laugh", 1, 2, std::nullopt);
    ASSERT_EQ(part->images().size(), 2u);
    EXPECT_EQ(frameIndexOf(part->images()[0]), 1);

    plat::Device::setTablet(true);
    EXPECT_EQ(BacteriaAnimation::animationWithFolder("laugh", std::nullopt)->images().size(), 2u);
}

TEST(SoundAnimationFiles, SoundNamesResolveToTheBundleThenToDocuments) {
    ScratchBundle bundle;
    bundle.addSound("explode");

    auto animation =
        SoundAnimation::animationWithFolder("explode", std::vector<std::string>{"explode", "nope"});
    ASSERT_TRUE(animation->soundIDs());
    EXPECT_EQ(*animation->soundIDs(),
              (std::vector<std::string>{bundle.bundle() + "/SoundsBacteria/explode.wav",
                                        bundle.documents() + "/nope.wav"}));
    EXPECT_FALSE(SoundAnimation::animationWithFolderWithSound("explode", std::nullopt)->soundFilenames());
    EXPECT_EQ(SoundAnimation::animationWithFolderWithSound("explode", "explode")->soundIDs()->size(), 1u);
}

TEST(SoundAnimationFiles, TheRestingPoseIsReadFromItsFile) {
    ScratchBundle bundle;
    bundle.addFrames("multiply", 2);
    const std::string first = bundle.bundle() + "/AnimationsBacteria/multiply/0.png";

    SoundAnimation::setAnimationStartImagePath(first);
    EXPECT_EQ(SoundAnimation::animationStartImagePath(), first);
    ASSERT_TRUE(SoundAnimation::animationStartImage());
    EXPECT_EQ(SoundAnimation::animationStartImage()->width(), 2);

    SoundAnimation::setAnimationStartImagePath(bundle.bundle() + "/missing.png");
    EXPECT_FALSE(SoundAnimation::animationStartImage());
}

TEST(SoundAnimationEditors, EachEditorBuildsTheNewList) {
    using Frames = std::vector<std::string>;
    auto make = [](Frames frames) {
        auto animation = SoundAnimation::create();
        animation->setImages(std::move(frames));
        return animation;
    };
    auto other = make({"x", "y", "z"});

    struct EditorCase {
        const char* name;
        std::function<void(SoundAnimation&)> edit;
        Frames expected;
    };
    const std::vector<EditorCase> cases = {
        {"end with frame",
         [](SoundAnimation& a) { a.extendAnimationAtEndWithFrame("f", 2); },
         {"a", "b", "c", "f", "f"}},
        {"beginning with frame",
         [](SoundAnimation& a) { a.extendAnimationAtBeginningWithFrame("f", 1); },
         {"f", "a", "b", "c"}},
        {"end with last frames",
         [](SoundAnimation& a) { a.extendAnimationAtEndWithLastFrames(2, 2); },
         {"a", "b", "c", "b", "c", "b", "c"}},
        {"end with reverse",
         [&](SoundAnimation& a) { a.extendAnimationAtEndWithReverseAnimation(*other); },
         {"a", "b", "c", "z", "y", "x"}},
        {"end with animation",
         [&](SoundAnimation& a) { a.extendAnimationAtEndWithAnimation(*other); },
         {"a", "b", "c", "x", "y", "z"}},
        {"end with part, cut at its count",
         [&](SoundAnimation& a) { a.extendAnimationAtEndWithAnimation(*other, 1, 9); },
         {"a", "b", "c", "y", "z"}},
        {"beginning with animation",
         [&](SoundAnimation& a) { a.extendAnimationAtBeginningWithAnimation(*other); },
         {"x", "y", "z", "a", "b", "c"}},
        {"beginning with part",
         [&](SoundAnimation& a) { a.extendAnimationAtBeginningWithAnimation(*other, 0, 2); },
         {"x", "y", "a", "b", "c"}},
        {"insert part",
         [&](SoundAnimation& a) { a.extendAnimationAtFrame(1, *other, 1, 3); },
         {"a", "y", "z", "b", "c"}},
        {"insert itself",
         [](SoundAnimation& a) { a.extendAnimationAtFrame(3, a, 0, 3); },
         {"a", "b", "c", "a", "b", "c"}},
        {"repeat a frame", [](SoundAnimation& a) { a.extendFrameAtIndex(1, 2); }, {"a", "b", "b", "b", "c"}},
        {"delete from",
         [](SoundAnimation& a) {
             EXPECT_EQ(a.deleteAnimationFramesFrom(1), (Frames{"b", "c"}));
         },
         {"a"}},
    };
    for (const EditorCase& c : cases) {
        auto animation = make({"a", "b", "c"});
        c.edit(*animation);
        EXPECT_EQ(animation->images(), c.expected) << c.name;
    }
}

} // namespace
