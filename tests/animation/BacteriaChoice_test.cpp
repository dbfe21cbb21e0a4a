// The character's animation set and its choice rules: which animation may start, the laugh
// escalation, the shared idle countdown, the main screen's talk phase, the pop's end.
#include "tests/animation/CharacterFixture.h"

namespace {

enum class Kind { None, Idle, Laugh, Crazy, Eat, SplitEarly, SplitLate, Talk, Listen, Bump, Pop };
enum class State { Running, Paused };

const char* nameOf(Kind kind) {
    static const char* const names[] = {"none",     "idle", "laugh",  "crazy", "eat", "split<8",
                                        "split>=8", "talk", "listen", "bump",  "pop"};
    return names[int(kind)];
}

class ChoiceTest : public chartest::CharacterTest {
  protected:
    BacteriaAnimView::AnimationRef animationOf(BacteriaAnimView& c, Kind kind) {
        switch (kind) {
        case Kind::None:
            return nullptr;
        case Kind::Idle:
            return c.idleAnimations()[1];
        case Kind::Laugh:
            return c.laughAnimations()[0];
        case Kind::Crazy:
            return c.crazyAnimations()[1];
        case Kind::Eat:
            return c.eatAnimations()[2];
        case Kind::SplitEarly:
        case Kind::SplitLate:
            return c.animMultiply();
        case Kind::Talk:
            return c.talkAnimation();
        case Kind::Listen:
            return c.listenAnimation();
        case Kind::Bump:
            return c.animBumpLeftRight();
        case Kind::Pop:
            return c.animPop();
        }
        return nullptr;
    }

    // Plays `animation` on `c`, scripting the draw of its sound when it has one.
    void play(BacteriaAnimView& c, const BacteriaAnimView::AnimationRef& animation) {
        if (animation->soundFilenames()) random.append({0});
        c.playAnimation(animation);
    }

    // Puts `kind` on `c` as its current animation, running or stopped. Any animation may
    // follow a stopped one, so an idle animation is played and stopped first.
    void setCurrent(BacteriaAnimView& c, Kind kind, State state) {
        if (kind == Kind::None) {
            c.stopAnimatingAndReset();
            return;
        }
        play(c, c.idleAnimations()[3]);
        c.idleAnimations()[3]->setAnimationPaused(true);
        const BacteriaAnimView::AnimationRef animation = animationOf(c, kind);
        play(c, animation);
        ASSERT_EQ(c.currentAnimation(), animation) << nameOf(kind);
        if (kind == Kind::SplitLate) c.animMultiply()->setCurrentFrame(9);
        if (state == State::Paused) animation->setAnimationPaused(true);
    }
};

TEST_F(ChoiceTest, DecisionRules) {
    const struct {
        Kind requested;
        Kind current;
        State state;
        bool screenPaused;
        bool allowed;
    } rows[] = {
        // A paused screen refuses everything, crazy included.
        {Kind::Idle, Kind::None, State::Running, true, false},
        {Kind::Crazy, Kind::Crazy, State::Running, true, false},
        // Crazy replaces crazy, unless popped; popped refuses everything else too.
        {Kind::Crazy, Kind::Crazy, State::Running, false, true},
        {Kind::Crazy, Kind::Pop, State::Running, false, false},
        {Kind::Listen, Kind::Pop, State::Running, false, false},
        // Nothing else interrupts a running crazy animation; a stopped one is over.
        {Kind::Idle, Kind::Crazy, State::Running, false, false},
        {Kind::Listen, Kind::Crazy, State::Running, false, false},
        {Kind::Pop, Kind::Crazy, State::Running, false, false},
        {Kind::Idle, Kind::Crazy, State::Paused, false, true},
        // Talk and listen replace idle animations but not a meal or an early split.
        {Kind::Listen, Kind::Idle, State::Running, false, true},
        {Kind::Talk, Kind::Idle, State::Running, false, true},
        {Kind::Listen, Kind::Eat, State::Running, false, false},
        {Kind::Listen, Kind::Eat, State::Paused, false, true},
        {Kind::Listen, Kind::SplitEarly, State::Running, false, false},
        {Kind::Listen, Kind::SplitLate, State::Running, false, true},
        {Kind::Pop, Kind::Eat, State::Running, false, false},
        {Kind::Pop, Kind::Talk, State::Running, false, true},
        {Kind::Idle, Kind::SplitEarly, State::Running, false, false},
        {Kind::Eat, Kind::None, State::Running, false, true},
        {Kind::Idle, Kind::None, State::Running, false, true},
        // A laugh waits for the current animation to be over; with none it is refused.
        {Kind::Laugh, Kind::None, State::Running, false, false},
        {Kind::Laugh, Kind::Idle, State::Running, false, false},
        {Kind::Laugh, Kind::Laugh, State::Running, false, false},
        {Kind::Laugh, Kind::Idle, State::Paused, false, true},
        // Bumps do not interrupt laughing, talking, listening or another bump.
        {Kind::Bump, Kind::Laugh, State::Running, false, false},
        {Kind::Bump, Kind::Talk, State::Running, false, false},
        {Kind::Bump, Kind::Listen, State::Running, false, false},
        {Kind::Bump, Kind::Bump, State::Running, false, false},
        {Kind::Bump, Kind::Idle, State::Running, false, true},
        {Kind::Bump, Kind::SplitLate, State::Running, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(nameOf(row.requested)) + " over " + nameOf(row.current) +
                     (row.state == State::Paused ? " (stopped)" : "") +
                     (row.screenPaused ? ", screen paused" : ""));
        auto c = makeActiveCharacter(10, 10);
        setCurrent(*c, row.current, row.state);
        if (row.screenPaused) c->setAnimationsPaused(true);
        EXPECT_EQ(c->canPlayAnimation(animationOf(*c, row.requested)), row.allowed);
        c->setAnimationsPaused(true); // stops whatever runs before the next row
        loop.runFor(0.1);
        delegate.population.clear();
        c->removeFromSuperview();
    }
}

TEST_F(ChoiceTest, EveryLaughRequestCountsAsATickleAndContinuedTicklingEscalates) {
    auto c = makeActiveCharacter(10, 10);
    setCurrent(*c, Kind::Idle, State::Paused);
    BacteriaAnimView::setIdleAnimationTimeout(1000);

    std::vector<int> levels; // the laugh level of every laugh that started
    std::pair<std::shared_ptr<SoundAnimation>, double> last;
    auto noteLaugh = [&] {
        const auto& cur = c->currentAnimation();
        if (cur->animationPaused()) return;
        const std::pair<std::shared_ptr<SoundAnimation>, double> play{cur, cur->animationStartTime()};
        if (play == last) return;
        last = play;
        for (int level = 0; level < 3; ++level)
            if (cur == c->laughAnimations()[size_t(level)]) levels.push_back(level);
    };

    random.append({1}); // level 0's sound
    c->playLaughAnimationWithSource(c);
    noteLaugh();
    ASSERT_EQ(levels, std::vector<int>{0});
    EXPECT_DOUBLE_EQ(c->laughStartedAt(), loop.now());
    const double startedAt = loop.now();

    // Tickled every 0.1 s: level 0 (12 frames) ends at 1.2 s, level 1 (5 frames) at 1.7 s,
    // level 2 (6 frames) at 2.3 s and again at 2.9 s; the tickling stops at 2.6 s. Each
    // escalation draws the new laugh's sound and restarts the idle countdown.
    random.append({0, 0, 0, 0, 0, 0});
    for (int tick = 0; tick < 26; ++tick) {
        loop.runFor(0.1);
        c->playLaughAnimation(); // refused while a laugh runs, yet a tickle
        EXPECT_DOUBLE_EQ(c->lastLaughTickle(), loop.now());
        noteLaugh();
    }
    EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 2}));
    EXPECT_DOUBLE_EQ(c->laughStartedAt(), startedAt); // one spell of laughter throughout

    // Left alone, the laugh runs out and the character rests.
    random.append({0}); // the finish restarts the idle countdown
    loop.runFor(1.0);
    EXPECT_FALSE(c->isLaughing());
    EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 2}));
    EXPECT_EQ(c->image(), SoundAnimation::animationStartImage());
    ASSERT_FALSE(take.reports.empty());
    EXPECT_EQ(take.reports.back().path, SoundAnimation::animationStartImagePath());
    EXPECT_EQ(take.reports.back().layer, c->layerIndex());
}

TEST_F(ChoiceTest, OneIdleCountdownServesTheWholePopulation) {
    // Which character takes the countdown below 0 (the eleventh decrement of a countdown of
    // 10, the second character's in the fourth step) and what it then plays.
    const struct {
        const char* name;
        Kind secondCurrent;
        State state;
        std::vector<uint32_t> draws; // after the countdown's reset
        std::shared_ptr<SoundAnimation> (*expected)(BacteriaAnimView&);
    } cases[] = {
        {"no animation: the first idle entry",
         Kind::None,
         State::Running,
         {},
         [](BacteriaAnimView& c) -> std::shared_ptr<SoundAnimation> { return c.idleAnimations()[0]; }},
        {"a finished animation: a random idle entry",
         Kind::Eat,
         State::Paused,
         {3},
         [](BacteriaAnimView& c) -> std::shared_ptr<SoundAnimation> { return c.idleAnimations()[3]; }},
        {"a running animation: none",
         Kind::Talk,
         State::Running,
         {},
         [](BacteriaAnimView& c) -> std::shared_ptr<SoundAnimation> { return c.talkAnimation(); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        delegate.population.clear();
        auto a = makeActiveCharacter(0, 0);
        auto b = makeActiveCharacter(150, 0);
        auto c = makeActiveCharacter(0, 200);
        for (const auto& each : {a, b, c})
            each->setSpeed({});
        EXPECT_EQ(BacteriaAnimView::idleAnimationTimeout(), 0); // every creation resets it
        setCurrent(*b, test.secondCurrent, test.state);
        BacteriaAnimView::setIdleAnimationTimeout(10);

        for (int step = 0; step < 3; ++step) {
            random.append({0, 0, 0}); // the kicks
            stepPopulation();
        }
        EXPECT_EQ(BacteriaAnimView::idleAnimationTimeout(), 1);
        const auto aBefore = a->currentAnimation();
        random.append({0, 0}); // a's kick, b's kick
        a->moveBacteria(delegate.population, {}, nullptr);
        EXPECT_EQ(BacteriaAnimView::idleAnimationTimeout(), 0);
        random.append({7}); // the countdown's reset
        random.append(test.draws);
        b->moveBacteria(delegate.population, {}, nullptr);
        EXPECT_EQ(BacteriaAnimView::idleAnimationTimeout(), 17);
        EXPECT_EQ(b->currentAnimation(), test.expected(*b));
        EXPECT_EQ(a->currentAnimation(), aBefore);
        for (const auto& each : {a, b, c})
            each->setAnimationsPaused(true);
        loop.runFor(0.1);
        for (const auto& each : {a, b, c})
            each->removeFromSuperview();
    }
}

TEST_F(ChoiceTest, AFinishedAnimationRestartsTheCountdownAndRestsTheCharacter) {
    auto c = makeActiveCharacter(10, 10);
    c->playAnimation(c->idleAnimations()[0]); // blink, 3 frames: the finish is due at 0.3 s
    loop.runFor(0.25);
    EXPECT_TRUE(c->isAnimationInProgress());
    random.append({25});
    loop.runFor(0.1);
    EXPECT_FALSE(c->isAnimationInProgress());
    EXPECT_EQ(BacteriaAnimView::idleAnimationTimeout(), 10 + 25);
    EXPECT_EQ(c->image(), SoundAnimation::animationStartImage());
}

TEST_F(ChoiceTest, APopOrAMealEndsTheTalkPhaseFirst) {
    for (Kind interrupting : {Kind::Pop, Kind::Eat}) {
        SCOPED_TRACE(nameOf(interrupting));
        delegate.population.clear();
        delegate.resets = 0;
        auto c = makeActiveCharacter(10, 10);
        c->playAnimation(c->talkAnimation());
        play(*c, animationOf(*c, interrupting));
        EXPECT_EQ(delegate.resets, 1);
        EXPECT_TRUE(c->talkAnimation()->animationPaused());
        EXPECT_EQ(c->currentAnimation(), animationOf(*c, interrupting));
        EXPECT_TRUE(c->isAnimationInProgress());
        c->setAnimationsPaused(true);
        c->removeFromSuperview();
    }
    // An idle animation after talking asks nothing of the main screen.
    delegate.resets = 0;
    auto c = makeActiveCharacter(10, 10);
    c->playAnimation(c->talkAnimation());
    c->playAnimation(c->idleAnimations()[1]);
    EXPECT_EQ(delegate.resets, 0);
}

TEST_F(ChoiceTest, APoppedCharacterRefusesAllButPlaysItsPopToTheEndAndLeaves) {
    auto c = makeActiveCharacter(10, 10);
    random.append({1});
    c->playAnimation(c->animPop());
    EXPECT_TRUE(c->wasPoped());
    for (const auto& a : {c->listenAnimation(), BacteriaAnimView::AnimationRef(c->talkAnimation()),
                          BacteriaAnimView::AnimationRef(c->eatAnimations()[0]),
                          BacteriaAnimView::AnimationRef(c->idleAnimations()[0]),
                          BacteriaAnimView::AnimationRef(c->crazyAnimations()[0])})
        EXPECT_FALSE(c->canPlayAnimation(a));
    c->stopAnimatingAndReset(); // does nothing once popped
    EXPECT_EQ(c->currentAnimation(), c->animPop());

    loop.runFor(0.55); // 4 frames and the finishing tick
    ASSERT_EQ(delegate.removed, std::vector<BacteriaAnimView*>{c.get()});
    EXPECT_TRUE(c->animationsPaused());
    ASSERT_FALSE(take.reports.empty());
    EXPECT_FALSE(take.reports.back().path); // its layer is hidden in the take
    EXPECT_EQ(take.reports.back().layer, c->layerIndex());
}

TEST_F(ChoiceTest, ACharacterTickledByItselfIsFreedOnceItHasPoppedAndLeft) {
    std::weak_ptr<BacteriaAnimView> weak;
    {
        auto c = makeActiveCharacter(10, 10);
        weak = c;
        setCurrent(*c, Kind::Idle, State::Paused);
        random.append({0});
        c->playLaughAnimationWithSource(c);
        EXPECT_EQ(c->laughSource(), c);
        c->laughAnimations()[0]->setAnimationPaused(true); // the laugh is over
        random.append({0});
        c->playAnimation(c->animPop());
        EXPECT_TRUE(c->wasPoped());
    }
    loop.runFor(0.6);
    ASSERT_EQ(delegate.removed.size(), 1u);
    // The main screen lets go of it.
    delegate.population.clear();
    window->subviews().front()->removeFromSuperview();
    loop.runFor(0.2);
    EXPECT_TRUE(weak.expired());
}

TEST_F(ChoiceTest, ALaughSourceReadsAsNoneOnceItsCharacterIsGone) {
    auto b = makeActiveCharacter(150, 100);
    {
        auto a = makeActiveCharacter(10, 10);
        b->setLaughSource(a);
        EXPECT_EQ(b->laughSource(), a);
        delegate.population.pop_back();
        a->removeFromSuperview();
    }
    EXPECT_EQ(b->laughSource(), nullptr);
}

} // namespace
