#include "animation/DrinkAnimation.h"
#include "animation/PunchAnimation.h"
#include "animation/RepeatedAnimation.h"
#include "animation/SoundsAnimation.h"
#include "animation/ZubPunchAnimation.h"
#include "tests/animation/AnimationFixture.h"

#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using animtest::frameIndexOf;
using animtest::ScratchBundle;

// Frames shown (their index) and sounds handed out (their name), in the order they came.
class EventLog final : public AnimationFrameRecorder, public SoundAnimationDelegate {
  public:
    EventLog() { AnimationFrameRecorder::install(this); }
    ~EventLog() override { AnimationFrameRecorder::install(nullptr); }

    void addImageWithTimestampCorrection(std::optional<std::string> path, double) override { addFrame(path); }
    void addImageAtLayer(std::optional<std::string> path, int32_t, plat::Point, float, double) override {
        addFrame(path);
    }
    bool answersAnimationPlaySound() const override { return true; }
    void animationPlaySound(const std::string& path) override {
        add(std::filesystem::path(path).stem().string());
    }

    // What came since the last call, separated by spaces.
    std::string take() {
        std::string events = std::move(events_);
        events_.clear();
        return events;
    }

  private:
    void addFrame(const std::optional<std::string>& path) {
        if (path) add(std::to_string(frameIndexOf(*path)));
    }
    void add(const std::string& event) { events_ += (events_.empty() ? "" : " ") + event; }

    std::string events_;
};

// ---------------------------------------------------------------------------------------
// Punch counts

TEST(PunchCount, QuickPunchesAddUpAndASlowOneStartsAgainModuloFour) {
    enum class Op { Play, Add, Set, Next };
    struct Step {
        double at;
        Op op;
        int32_t n;
        int32_t expected;
    };
    struct Case {
        const char* name;
        bool zub; // ZubPunchAnimation, made at time `createdAt`
        double createdAt;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"plays 1 s apart add one each, a play 2 s later counts modulo 4",
         false,
         0,
         {{0, Op::Play, 0, 1}, {1, Op::Play, 0, 2}, {2, Op::Play, 0, 3}, {4, Op::Play, 0, 0}}},
        {"adding stays within 0 to 100, adding nothing or less leaves at most one",
         false,
         0,
         {{0, Op::Add, 4, 4},
          {0, Op::Add, -5, 0},
          {0, Op::Add, 4, 4},
          {0, Op::Add, 0, 1},
          {0, Op::Add, -1, 0},
          {0, Op::Add, 200, 100},
          {0, Op::Add, -1, 1}}},
        {"adding counts as a punch for the series", false, 0, {{10, Op::Add, 3, 3}, {11, Op::Play, 0, 4}}},
        {"a slow play after adding starts again", false, 0, {{10, Op::Add, 3, 3}, {12, Op::Play, 0, 0}}},
        {"the series starts when the animation is made",
         true,
         5,
         {{5, Op::Set, 3, 3}, {6, Op::Next, 0, 4}, {7, Op::Next, 0, 5}}},
        {"after a pause the count starts again",
         true,
         5,
         {{5, Op::Set, 3, 3}, {7, Op::Next, 0, 0}, {7.5, Op::Next, 0, 1}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchBundle bundle;
        bundle.addFrames("punch", 10, "jpg");
        testenv::VirtualMainLoop main;
        auto view = std::make_shared<plat::ImageView>();
        auto punch = PunchAnimation::animationWithFolder("punch", std::nullopt);
        std::shared_ptr<ZubPunchAnimation> zub;
        if (c.zub) {
            main.runFor(c.createdAt);
            zub = ZubPunchAnimation::animationWithFolder("punch", std::nullopt);
        }
        for (const Step& step : c.steps) {
            main.runFor(step.at - main.now());
            int32_t count = 0;
            switch (step.op) {
            case Op::Play:
                punch->play(view);
                count = punch->punchCount();
                break;
            case Op::Add:
                punch->addToPunchCount(step.n);
                count = punch->punchCount();
                break;
            case Op::Set:
                zub->setPunchCount(step.n);
                count = zub->punchCount();
                break;
            case Op::Next:
                count = zub->nextPunchCount();
                EXPECT_EQ(zub->punchCount(), count);
                break;
            }
            EXPECT_EQ(count, step.expected) << "at " << step.at;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Frames and sounds

TEST(OfferedAnimations, FramesAndSoundsComeInTheirOrder) {
    struct Play {
        std::string expected; // frames and sounds of this play
        std::optional<double> pauseAt = {};
        std::function<void(SoundAnimation&)> before = {};
    };
    struct Case {
        const char* name;
        int frames;
        std::function<std::shared_ptr<SoundAnimation>()> make;
        std::vector<Play> plays;
        std::vector<uint32_t> randoms = {};
    };
    const auto punch = [] {
        return PunchAnimation::animationWithFolder("anim", std::vector<std::string>{"a"});
    };
    const auto repeated = [](int32_t start, bool mode) {
        return [start, mode]() -> std::shared_ptr<SoundAnimation> {
            auto animation = RepeatedAnimation::animationWithFolder("anim", std::vector<std::string>{"a"});
            animation->setRepeatStartFrame(start);
            animation->setRepeatStartFrameMode(mode);
            animation->setRepeatSoundStartFrame(2);
            animation->setBeforeRepeatSoundStart(4);
            animation->setBeforeRepeatSoundPath(SoundAnimation::getSoundPath("b"));
            animation->setAfterRepeatSoundStart(6);
            animation->setAfterRepeatSoundPath(SoundAnimation::getSoundPath("c"));
            return animation;
        };
    };
    const std::string lightPunch = "a 1 2 3 4 5 6 7 7 6 5 4 3 2 1 0";
    const std::string repeatedWhole = "0 1 a 2 3 b 4 5 c 6 7 8 9";
    const auto interruptBy = [](bool self) {
        return [self](SoundAnimation& animation) {
            auto& repeatedAnimation = dynamic_cast<RepeatedAnimation&>(animation);
            auto other = SoundAnimation::create();
            repeatedAnimation.checkIfBetweenOtherAnimation(self ? &animation : other.get());
        };
    };

    const std::vector<Case> cases = {
        {"a light punch goes out to frame 7 and back to 0; the next play goes out again",
         10,
         punch,
         {{lightPunch}, {lightPunch}}},
        {"a light punch with fewer frames ends at the last", 5, punch, {{"a 1 2 3 4"}}},
        {"the third quick punch knocks out, with the fall and the stars; a slow one is light again",
         22,
         punch,
         {{"a 1 2 3 4 5 6 7 8 9 10 11 12 13 14 fall 15 16 17 18 19 p_stars2s 20 21",
           {},
           [](SoundAnimation& a) { dynamic_cast<PunchAnimation&>(a).addToPunchCount(2); }},
          {lightPunch}}},
        {"a drink pours milk as frame 17 comes up",
         20,
         [] { return DrinkAnimation::animationWithFolderWithSound("anim", "a"); },
         {{"a 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 pour_milk 17 18 19"}}},
        {"paused at frame 8, the next play starts at 5; after a whole play, at 0",
         10,
         repeated(5, false),
         {{"0 1 a 2 3 b 4 5 c 6 7", 0.75}, {"5 c 6 7 8 9"}, {repeatedWhole}}},
        {"paused at the start frame, mode clear: from the beginning",
         10,
         repeated(5, false),
         {{"0 1 a 2 3 b 4", 0.45}, {repeatedWhole}}},
        {"paused at the start frame, mode set: from the start frame",
         10,
         repeated(5, true),
         {{"0 1 a 2 3 b 4", 0.45}, {"5 c 6 7 8 9"}}},
        {"another animation in between: from the beginning",
         10,
         repeated(5, false),
         {{"0 1 a 2 3 b 4 5 c 6 7", 0.75}, {repeatedWhole, {}, interruptBy(false)}}},
        {"itself in between: from the start frame",
         10,
         repeated(5, false),
         {{"0 1 a 2 3 b 4 5 c 6 7", 0.75}, {"5 c 6 7 8 9", {}, interruptBy(true)}}},
        {"a start frame outside the frames ends the play at once", 10, repeated(-3, false), {{""}}},
        {"sounds per frame: at random from a list, in a round from a permutation, none once removed",
         6,
         [] {
             auto animation = SoundsAnimation::createWithFolder("anim");
             animation->setRepeatCount(2);
             animation->setSoundsForFrame(0, {"a", "b"}, false);
             animation->setSoundsForFrame(3, {"c", "b"}, true);
             animation->setSoundsForFrame(4, {"a"}, false);
             animation->setSoundsForFrame(4, {}, false);
             return animation;
         },
         {{"b 0 1 2 c 3 4 5 a 0 1 2 b 3 4 5"}},
         // The permutation's shuffle swaps nothing; then frame 0's two draws.
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchBundle bundle;
        bundle.addFrames("anim", c.frames, "jpg");
        for (const char* sound : {"a", "b", "c", "fall", "p_stars2s", "pour_milk"})
            bundle.addSound(sound);
        testenv::VirtualMainLoop main;
        std::optional<testenv::ScriptedRandom> random;
        if (!c.randoms.empty()) random.emplace(c.randoms);
        EventLog log;
        auto view = std::make_shared<plat::ImageView>();

        std::shared_ptr<SoundAnimation> animation = c.make();
        animation->setDelegate(&log);
        for (size_t i = 0; i < c.plays.size(); ++i) {
            SCOPED_TRACE("play " + std::to_string(i));
            const Play& play = c.plays[i];
            if (play.before) play.before(*animation);
            if (play.pauseAt)
                main.loop().performAfterDelay(nullptr, "pause", {}, *play.pauseAt,
                                              [&] { animation->setAnimationPaused(true); });
            animation->play(view);
            main.runFor(5.0);
            EXPECT_EQ(log.take(), play.expected);
            EXPECT_FALSE(animation->isPlaying());
        }
        if (random) {
            EXPECT_EQ(random->remaining(), 0u);
        }
    }
}

TEST(OfferedAnimations, ASoundsAnimationCountsAsOneWithSound) {
    ScratchBundle bundle;
    bundle.addFrames("anim", 2, "jpg");
    auto animation = SoundsAnimation::createWithFolder("anim");
    EXPECT_TRUE(animation->soundFilenames());
    EXPECT_EQ(animation->images().size(), 2u);
}

} // namespace
