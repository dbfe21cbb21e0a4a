// Touches on a character and on the pill, played through the application as a front end
// plays them: taps pop, quick drags throw, rubbing tickles.
#include "tests/animation/CharacterFixture.h"

#include <optional>

namespace {

using plat::TouchPhase;

enum class Anchor { BodyCentre, OutsideBody };

struct TouchStep {
    double at; // seconds after the touch began
    TouchPhase phase;
    plat::Point offset; // from the anchor
    bool asksForLaugh = false;
};

struct GestureCase {
    const char* name;
    bool pill;
    Anchor anchor;
    std::vector<TouchStep> steps;
    std::optional<double> popsAt;         // seconds after the touch began
    std::optional<FloatPoint> phoneSpeed; // after the gesture; none = unchanged
    std::optional<FloatPoint> tabletSpeed;
};

const GestureCase kGestures[] = {
    {"a short tap pops on lift",
     false,
     Anchor::BodyCentre,
     {{0.0, TouchPhase::Began, {0, 0}}, {0.1, TouchPhase::Ended, {0, 0}}},
     0.1,
     {},
     {}},
    {"a finger held still pops at 0.2 s and asks for a laugh when lifted",
     false,
     Anchor::BodyCentre,
     {{0.0, TouchPhase::Began, {0, 0}}, {0.5, TouchPhase::Ended, {0, 0}, true}},
     0.2,
     {},
     {}},
    {"a finger held still off the body does not pop",
     false,
     Anchor::OutsideBody,
     {{0.0, TouchPhase::Began, {0, 0}}, {0.5, TouchPhase::Ended, {0, 0}, true}},
     {},
     {},
     {}},
    {"a drag throws",
     false,
     Anchor::BodyCentre,
     {{0.0, TouchPhase::Began, {0, 0}},
      {0.1, TouchPhase::Moved, {30, 30}},
      {0.15, TouchPhase::Ended, {30, 30}}},
     {},
     FloatPoint{10, 10},
     FloatPoint{40, 40}},
    {"a throw keeps the drag's direction",
     false,
     Anchor::BodyCentre,
     {{0.0, TouchPhase::Began, {0, 0}},
      {0.1, TouchPhase::Moved, {-30, 15}},
      {0.15, TouchPhase::Ended, {-30, 15}}},
     {},
     FloatPoint{-10, 5},
     FloatPoint{-40, 20}},
    {"a change of direction while rubbing asks for a laugh at once",
     false,
     Anchor::BodyCentre,
     {{0.0, TouchPhase::Began, {0, 0}},
      {0.1, TouchPhase::Moved, {20, 0}},
      {0.2, TouchPhase::Moved, {-20, 0}, true},
      {0.3, TouchPhase::Moved, {20, 0}, true},
      {0.4, TouchPhase::Ended, {20, 0}}},
     {},
     {},
     {}},
    {"a slow drag tickles only 1 s after the last throw",
     false,
     Anchor::BodyCentre,
     {{0.0, TouchPhase::Began, {0, 0}},
      {0.1, TouchPhase::Moved, {30, 30}}, // a throw
      {0.5, TouchPhase::Moved, {30, 0}},
      {1.05, TouchPhase::Moved, {35, 0}},
      {1.15, TouchPhase::Moved, {40, 0}, true},
      {1.2, TouchPhase::Ended, {40, 0}, true}},
     {},
     FloatPoint{10, 10},
     FloatPoint{40, 40}},
    {"a purely sideways drag never throws and tickles after 1 s",
     false,
     Anchor::BodyCentre,
     {{0.0, TouchPhase::Began, {0, 0}},
      {0.1, TouchPhase::Moved, {30, 0}},
      {1.05, TouchPhase::Moved, {40, 0}, true},
      {1.1, TouchPhase::Ended, {40, 0}, true}},
     {},
     {},
     {}},
    {"early and tiny moves are ignored, so the lift is a tap",
     false,
     Anchor::BodyCentre,
     {{0.0, TouchPhase::Began, {0, 0}},
      {0.05, TouchPhase::Moved, {30, 30}}, // within 0.07 s
      {0.1, TouchPhase::Moved, {3, 4}},    // squared distance 25
      {0.15, TouchPhase::Ended, {3, 4}}},
     0.15,
     {},
     {}},
    {"the pill ignores a tap",
     true,
     Anchor::BodyCentre,
     {{0.0, TouchPhase::Began, {0, 0}}, {0.1, TouchPhase::Ended, {0, 0}}},
     {},
     {},
     {}},
    {"the pill is thrown faster",
     true,
     Anchor::BodyCentre,
     {{0.0, TouchPhase::Began, {0, 0}},
      {0.1, TouchPhase::Moved, {30, 30}},
      {0.15, TouchPhase::Ended, {30, 30}}},
     {},
     FloatPoint{20, 20},
     FloatPoint{60, 60}},
    {"the pill is not tickled",
     true,
     Anchor::BodyCentre,
     {{0.0, TouchPhase::Began, {0, 0}},
      {0.1, TouchPhase::Moved, {20, 0}},
      {0.2, TouchPhase::Moved, {-20, 0}},
      {0.3, TouchPhase::Ended, {-20, 0}}},
     {},
     {},
     {}},
};

class GestureTest : public chartest::CharacterTest, public ::testing::WithParamInterface<bool> {
  protected:
    GestureTest() : CharacterTest(GetParam()) {}

    std::shared_ptr<BacteriaAnimView> viewFor(const GestureCase& c) {
        if (c.pill) return makePill(5, 5);
        std::shared_ptr<BacteriaAnimView> character = makeActiveCharacter(10, 10);
        if (c.popsAt) random.append({0}); // the pop's sound
        return character;
    }

    plat::Point anchorOf(const BacteriaAnimView& view, Anchor anchor) {
        const plat::Point origin = view.frame().origin;
        if (anchor == Anchor::OutsideBody) return plat::Point{origin.x + 5, origin.y + 5};
        return view.centerCoords(origin);
    }
};

TEST_P(GestureTest, ScenarioTable) {
    uint64_t finger = 1;
    for (const GestureCase& c : kGestures) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<BacteriaAnimView> view = viewFor(c);
        const FloatPoint speedBefore = view->speed();
        const plat::Point anchor = anchorOf(*view, c.anchor);
        const double start = loop.now();
        std::optional<double> poppedAt;
        auto runTo = [&](double t) {
            // In 10 ms steps, noting when the character popped.
            for (int k = 1; loop.now() < start + t - 1e-9; ++k) {
                loop.loop().runUntil(std::min(start + k * 0.01, start + t));
                if (!poppedAt && view->wasPoped()) poppedAt = loop.now() - start;
            }
        };
        for (const TouchStep& step : c.steps) {
            runTo(step.at);
            touch(finger, step.phase, plat::Point{anchor.x + step.offset.x, anchor.y + step.offset.y});
            if (!poppedAt && view->wasPoped()) poppedAt = loop.now() - start;
            EXPECT_EQ(view->lastLaughTickle() == loop.now(), step.asksForLaugh) << "at " << step.at;
        }
        runTo(c.steps.back().at + 0.3); // past the hit test
        if (c.popsAt) {
            ASSERT_TRUE(poppedAt);
            EXPECT_NEAR(*poppedAt, *c.popsAt, 0.011);
        } else {
            EXPECT_FALSE(view->wasPoped());
        }
        const std::optional<FloatPoint> expected = GetParam() ? c.tabletSpeed : c.phoneSpeed;
        const FloatPoint speed = expected.value_or(speedBefore);
        EXPECT_FLOAT_EQ(view->speed().x, speed.x);
        EXPECT_FLOAT_EQ(view->speed().y, speed.y);
        EXPECT_TRUE(view->touchesArray().empty());

        runTo(c.steps.back().at + 1.0); // a pop plays out
        view->removeFromSuperview();
        delegate.population.clear();
        ++finger;
    }
}

TEST_P(GestureTest, MoreThanFiftyRecordsAreClearedByTheNextTouch) {
    auto character = makeActiveCharacter(10, 10);
    character->setMultipleTouchEnabled(true);
    const plat::Point centre = character->centerCoords(character->frame().origin);
    // Fingers that moved stay recorded while they are down; each moves before its hit test.
    for (uint64_t finger = 1; finger <= 51; ++finger) {
        touch(finger, TouchPhase::Began, centre);
        loop.runFor(0.08);
        touch(finger, TouchPhase::Moved, plat::Point{centre.x + 10, centre.y});
        loop.runFor(0.15);
    }
    loop.runFor(0.3);
    ASSERT_EQ(character->touchesArray().size(), 51u);
    touch(52, TouchPhase::Began, plat::Point{centre.x - 30, centre.y});
    ASSERT_EQ(character->touchesArray().size(), 1u);
    EXPECT_DOUBLE_EQ(character->touchesArray()[0].startPoint().x,
                     character->bacteriaXOffset() + character->bacteriaRadius() - 30.0);
    random.append({0}); // the tidy-up cancels every finger, and the unmoved one pops
}

INSTANTIATE_TEST_SUITE_P(PhoneAndTablet, GestureTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "tablet" : "phone"; });

} // namespace
