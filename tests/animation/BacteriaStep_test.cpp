// The motion step as the main screen runs it: walls, friction, the cap, collisions between
// neighbours, laughter spreading and the pill's pop contact; and the pill's own motion.
#include "tests/animation/CharacterFixture.h"

namespace {

class StepTest : public chartest::CharacterTest {
  protected:
    // A character whose body's top-left corner is at `body`, moving at `speed`, paused for
    // nothing but not animating. Random origins are drawn at 0 and then replaced.
    std::shared_ptr<BacteriaAnimView> characterWithBodyAt(plat::Point body, FloatPoint speed) {
        auto c = makeActiveCharacter(0, 0);
        c->setFrame(plat::Rect(plat::Point{body.x - c->bacteriaXOffset(), body.y - c->bacteriaYOffset()},
                               c->frame().size));
        c->setSpeed(speed);
        BacteriaAnimView::setIdleAnimationTimeout(1000);
        return c;
    }
    static plat::Point bodyOf(const BacteriaAnimView& c) {
        return plat::Point{c.frame().origin.x + c.bacteriaXOffset(),
                           c.frame().origin.y + c.bacteriaYOffset()};
    }
};

TEST_F(StepTest, WallsFrictionAndTheCapOnAPhone) {
    // Area 320 x 415, body 90.
    const struct {
        const char* name;
        plat::Point body;
        FloatPoint speed;
        uint32_t kickDraw;
        FloatPoint tilt;
        FloatPoint newSpeed;
        plat::Point newBody;
        const char* bump; // "lr", "ud" or none
    } rows[] = {
        {"at rest on the right edge: kicked away by 1", {230, 100}, {0, 0}, 0, {}, {-1, 0}, {230, 100}, "lr"},
        {"at rest on the right edge: kicked away by 2", {230, 100}, {0, 0}, 1, {}, {-2, 0}, {230, 100}, "lr"},
        {"at rest on the right edge: kicked away by 3", {230, 100}, {0, 0}, 5, {}, {-3, 0}, {230, 100}, "lr"},
        {"fast into the right edge: bounces with friction",
         {227, 100},
         {4, 0},
         0,
         {},
         {-3.9f, 0},
         {230, 100},
         "lr"},
        {"slow into the left edge: kicked away", {0.5, 100}, {-0.6f, 0}, 2, {}, {3, 0}, {0, 100}, "lr"},
        {"into the bottom edge", {100, 320}, {0, 6}, 0, {}, {0, -5.9f}, {100, 325}, "ud"},
        {"slow into the top edge", {100, 0.2}, {0, -0.5f}, 1, {}, {0, 2}, {100, 0}, "ud"},
        {"friction in open space", {100, 100}, {4.05f, 0.05f}, 0, {}, {3.95f, 0}, {104.05, 100.05}, nullptr},
        {"above the cap: scaled to it", {100, 100}, {8, 2}, 0, {}, {5, 1.9f * 5 / 7.9f}, {108, 102}, nullptr},
        {"fast to the left: not capped", {150, 100}, {-8, 2}, 0, {}, {-7.9f, 1.9f}, {142, 102}, nullptr},
        {"above the cap on one axis only: unchanged",
         {100, 100},
         {8, 0},
         0,
         {},
         {7.9f, 0},
         {108, 100},
         nullptr},
        {"tilt", {100, 100}, {1, 1}, 0, {1, 0.5f}, {0.9f + 0.3f, 0.9f - 0.15f}, {101, 101}, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto c = characterWithBodyAt(row.body, row.speed);
        const plat::Point originBefore = c->frame().origin;
        const size_t reportsBefore = take.reports.size();
        random.append({row.kickDraw});
        c->moveBacteria(delegate.population, row.tilt, nullptr);
        EXPECT_NEAR(c->newSpeed().x, row.newSpeed.x, 1e-5);
        EXPECT_NEAR(c->newSpeed().y, row.newSpeed.y, 1e-5);
        EXPECT_FLOAT_EQ(c->speed().x, row.speed.x); // left for the neighbours still to move
        EXPECT_NEAR(bodyOf(*c).x, row.newBody.x, 1e-5);
        EXPECT_NEAR(bodyOf(*c).y, row.newBody.y, 1e-5);
        const auto bump = !row.bump ? nullptr
                          : std::string(row.bump) == "lr"
                              ? BacteriaAnimView::AnimationRef(c->animBumpLeftRight())
                              : BacteriaAnimView::AnimationRef(c->animBumpUpDown());
        EXPECT_EQ(c->nextPendingAnimation(), bump);
        // Not animating, the character reports its resting pose wherever it moved to.
        if (c->frame().origin == originBefore) {
            EXPECT_EQ(take.reports.size(), reportsBefore);
        } else {
            ASSERT_EQ(take.reports.size(), reportsBefore + 1);
            EXPECT_EQ(take.reports.back().path, SoundAnimation::animationStartImagePath());
            EXPECT_EQ(take.reports.back().position, c->frame().origin);
        }
        delegate.population.clear();
        c->removeFromSuperview();
    }
}

TEST_F(StepTest, TheTabletHasItsOwnAreaAndCap) {
    plat::Device::setTablet(true);
    for (const chartest::FolderFrames& f : chartest::kCharacterFolders)
        bundle.addFrames(f.folder, f.frames, "png", "AnimationsBacteriaIpad");
    auto c = characterWithBodyAt({586, 500}, {0, 30});
    EXPECT_EQ(c->bacteriaDiameter(), 182);
    EXPECT_EQ(BacteriaAnimView::bacteriaDiameterSquared(), 33124);
    EXPECT_EQ(BacteriaAnimView::bacteriaRadiusAndPillSquared(), 19881);
    random.append({2});
    c->moveBacteria(delegate.population, {}, nullptr);
    // Kicked off the right edge of 768 at -3, and 29.9 downwards scaled to the cap of 20.
    EXPECT_FLOAT_EQ(c->newSpeed().x, -3.0f * 20 / 29.9f);
    EXPECT_FLOAT_EQ(c->newSpeed().y, 20);
    EXPECT_DOUBLE_EQ(bodyOf(*c).y, 530);
}

enum class Bump { None, Sideways, UpDown };

BacteriaAnimView::AnimationRef bumpOf(const BacteriaAnimView& c, Bump bump) {
    if (bump == Bump::Sideways) return c.animBumpLeftRight();
    if (bump == Bump::UpDown) return c.animBumpUpDown();
    return nullptr;
}

TEST_F(StepTest, NeighboursCollideInListOrder) {
    // Two characters, the first in the list moving first: the second sees where the first
    // has moved to, and the speed it had in the previous step.
    const struct {
        const char* name;
        plat::Point bodyA, bodyB;
        FloatPoint speedA, speedB;
        FloatPoint newA, newB;
        Bump bumpA, bumpB;
    } rows[] = {
        {"head-on: the one that meets takes its neighbour's x speed",
         {100, 200},
         {195, 200},
         {3, 1},
         {-3, 1},
         {2.9f, 0.9f},
         {3, 0.9f},
         Bump::None,
         Bump::Sideways},
        {"overlapping while moving apart: friction only",
         {100, 200},
         {192, 200},
         {3, 1},
         {4, 1},
         {2.9f, 0.9f},
         {3.9f, 0.9f},
         Bump::Sideways,
         Bump::None},
        {"still overlapping: pushed apart by the overlap, scaled to the cap",
         {100, 200},
         {150, 230},
         {0, 0},
         {0, 0},
         {-40.0f / 12, -5},
         {40.0f / 12, 5},
         Bump::UpDown,
         Bump::UpDown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto a = characterWithBodyAt(row.bodyA, row.speedA);
        auto b = characterWithBodyAt(row.bodyB, row.speedB);
        random.append({0, 0});
        a->moveBacteria(delegate.population, {}, nullptr);
        b->moveBacteria(delegate.population, {}, nullptr);
        EXPECT_NEAR(a->newSpeed().x, row.newA.x, 1e-4);
        EXPECT_NEAR(a->newSpeed().y, row.newA.y, 1e-4);
        EXPECT_NEAR(b->newSpeed().x, row.newB.x, 1e-4);
        EXPECT_NEAR(b->newSpeed().y, row.newB.y, 1e-4);
        EXPECT_EQ(a->nextPendingAnimation(), bumpOf(*a, row.bumpA));
        EXPECT_EQ(b->nextPendingAnimation(), bumpOf(*b, row.bumpB));
        delegate.population.clear();
        a->removeFromSuperview();
        b->removeFromSuperview();
    }
}

TEST_F(StepTest, LaughterSpreadsToNeighboursAfterOneSecondAndStopsWithItsSource) {
    // a laughs; b, 200 points away, has finished an animation and so may laugh; c is out of
    // reach, 300 points away.
    auto a = characterWithBodyAt({10, 10}, {});
    auto b = characterWithBodyAt({210, 10}, {});
    auto c = characterWithBodyAt({10, 310}, {});
    for (const auto& each : {a, b, c}) {
        each->playAnimation(each->idleAnimations()[1]);
        each->idleAnimations()[1]->setAnimationPaused(true);
    }
    random.append({0});
    a->playLaughAnimationWithSource(a); // 12 frames: a laughs for 1.2 s
    const double aStart = loop.now();
    loop.runFor(0.05); // steps fall between the animations' ticks

    // One step, then the animations' ticks until the next; `duringTicks` are the draws of
    // animations finishing meanwhile.
    auto step = [&](std::vector<uint32_t> duringTicks = {}) {
        random.append({0, 0, 0}); // the kicks
        stepPopulation();
        random.append(duringTicks);
        loop.runFor(0.1);
    };
    while (loop.now() - aStart < 1.0) {
        step();
        EXPECT_FALSE(b->isLaughing()) << loop.now() - aStart;
    }
    random.append({0}); // b's laugh sound
    const double bStart = loop.now();
    step();
    EXPECT_TRUE(b->isLaughing());
    EXPECT_EQ(b->laughSource(), a);
    EXPECT_EQ(c->lastLaughTickle(), 0.0); // never asked

    // a's laugh ends at 1.2 s, restarting the idle countdown at 39; once b has laughed for
    // 1 s it finds its source silent and forgets it.
    step({29});
    EXPECT_FALSE(a->isLaughing());
    while (loop.now() - bStart < 0.95) {
        step();
        EXPECT_EQ(b->laughSource(), a);
    }
    step();
    step({0}); // b's laugh ends
    EXPECT_EQ(b->laughSource(), nullptr);
    EXPECT_DOUBLE_EQ(a->lastLaughTickle(), aStart); // nothing spread back to a
}

TEST_F(StepTest, ThePillPopsWhatItsCentreComesNear) {
    // On a phone the contact distance between centres is 70 (the radius 45 and 25).
    for (const double apart : {69.0, 70.0}) {
        SCOPED_TRACE(apart);
        auto c = characterWithBodyAt({100, 100}, {});
        auto pill = makePill(0, 0);
        const plat::Point centre = c->centerCoords(c->frame().origin);
        // The pill's centre is its origin, its body offset and its radius (3 + 22).
        pill->setFrame(plat::Rect(plat::Point{centre.x + apart - 25, centre.y - 25}, pill->frame().size));
        random.append({0});
        c->moveBacteria(delegate.population, {}, pill.get());
        const bool pops = apart < 70;
        EXPECT_EQ(c->nextPendingAnimation(), pops ? BacteriaAnimView::AnimationRef(c->animPop()) : nullptr);
        if (pops) random.append({0}); // the pop's sound
        c->playNextPendingAnimation();
        EXPECT_EQ(c->wasPoped(), pops);
        c->setAnimationsPaused(true);
        delegate.population.clear();
        c->removeFromSuperview();
        pill->removeFromSuperview();
    }
}

TEST_F(StepTest, ThePillDriftsBouncesAndPassesThroughCharacters) {
    auto c = characterWithBodyAt({100, 100}, {});
    auto pill = makePill(0, 0);
    // Straight through the character's body, towards the right edge of 320.
    pill->setFrame(plat::Rect(plat::Point{100, 120}, pill->frame().size));
    pill->setSpeed({10, 0.5f});
    EXPECT_EQ(BacteriaAnimView::idleAnimationTimeout(), 1000); // a pill leaves the countdown alone
    std::vector<double> xs;
    std::vector<float> speeds;
    for (int stepIndex = 0; stepIndex < 22; ++stepIndex) {
        random.append({0, 0}); // the pill's kick, the character's
        pill->movePillWithAcceleration({});
        pill->setSpeed(pill->newSpeed());
        c->moveBacteria(delegate.population, {}, pill.get());
        c->setSpeed(c->newSpeed());
        xs.push_back(pill->frame().origin.x);
        speeds.push_back(pill->speed().x);
        EXPECT_EQ(pill->nextPendingAnimation(), nullptr);
    }
    // 10, 9.9, 9.8, ... until the body (44 at offset 3) meets the edge at 320 - 44 - 3 = 273.
    EXPECT_DOUBLE_EQ(xs[0], 110);
    EXPECT_NEAR(speeds[0], 9.9f, 1e-5);
    EXPECT_NEAR(xs[1], 119.9, 1e-4);
    const auto bounce = std::find(xs.begin(), xs.end(), 273.0);
    ASSERT_NE(bounce, xs.end());
    const size_t i = size_t(bounce - xs.begin());
    EXPECT_LT(speeds[i], 0.0f);
    EXPECT_NEAR(speeds[i], -(speeds[i - 1] - 0.1f), 1e-4);
    EXPECT_FLOAT_EQ(c->speed().x, 0); // the pill never pushed the character
    EXPECT_EQ(BacteriaAnimView::idleAnimationTimeout(), 1000 - 22);
    // The pill reports its own image at every new position.
    ASSERT_FALSE(take.reports.empty());
    EXPECT_NE(take.reports.back().path->find("pill-50.png"), std::string::npos);
    EXPECT_EQ(take.reports.back().position, pill->frame().origin);
}

TEST_F(StepTest, ThePillHasTheTabletsSizeAreaAndCap) {
    plat::Device::setTablet(true);
    auto pill = makePill(607, 743);
    EXPECT_EQ(pill->frame(), plat::Rect(637, 773, 100, 100));
    EXPECT_EQ(pill->bacteriaDiameter(), 90);
    pill->setSpeed({40, 1});
    random.append({0});
    pill->movePillWithAcceleration({});
    EXPECT_FLOAT_EQ(pill->newSpeed().x, -39.9f); // off the right edge; leftwards is not capped
    EXPECT_EQ(pill->frame().origin.x, 768 - 90 - 5);
    pill->setFrame(plat::Rect(300, 300, 100, 100));
    pill->setSpeed({35, 1});
    random.append({0});
    pill->movePillWithAcceleration({});
    EXPECT_FLOAT_EQ(pill->newSpeed().x, 30); // the pill's cap
    EXPECT_FLOAT_EQ(pill->newSpeed().y, 0.9f * 30 / 34.9f);
}

} // namespace
