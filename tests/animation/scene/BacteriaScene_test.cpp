// A small scene with the generated art: two characters and a pill over the background,
// stepped every 0.1 s in the main screen's order, played with scripted touches and tilt,
// drawn offscreen into PNG frames. The characters laugh (the laughter spreading from one to
// the other), one is flicked and flies, both roll with the tilt, and the pill pops one.
#include "animation/BacteriaAnimView.h"
#include "animation/BacteriaPillView.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "platform/ui/render/SoftwareRenderer.h"
#include "recording/AnimRecording.h"
#include "tests/support/ProgramState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using plat::TouchPhase;

// The main screen as far as the scene needs it: its population in its scene view.
class Scene : public BacteriaAnimViewDelegate {
  public:
    explicit Scene(std::shared_ptr<plat::View> sceneView) : sceneView_(std::move(sceneView)) {}

    std::shared_ptr<BacteriaAnimView> addCharacter(plat::Point origin, FloatPoint speed) {
        auto character = BacteriaAnimView::animViewWithSoundPlayer(nullptr);
        character->setFrame(plat::Rect(origin, character->frame().size));
        character->setDelegate(this);
        character->setSpeed(speed);
        character->setLayerIndex(int32_t(population.size()) + 1);
        population.push_back(character);
        sceneView_->addSubview(character);
        if (pill) sceneView_->bringSubviewToFront(pill.get());
        character->playNewbornMultiplyAnimation();
        return character;
    }
    void addPill(plat::Point origin) {
        pill = BacteriaPillView::animViewWithSoundPlayer(nullptr);
        pill->setFrame(plat::Rect(origin, pill->frame().size));
        pill->setLayerIndex(999);
        sceneView_->addSubview(pill);
    }

    // One motion step, in the main screen's order.
    void step(FloatPoint tilt) {
        plat::ViewAnimation::beginAnimations();
        plat::ViewAnimation::setAnimationDuration(0.1);
        plat::ViewAnimation::setAnimationCurve(plat::AnimationCurve::Linear);
        plat::ViewAnimation::setAnimationBeginsFromCurrentState(true);
        if (pill) {
            if (plat::now() - pill->creationTime() > 10.0) {
                removePill();
            } else {
                pill->movePillWithAcceleration(tilt);
                pill->setSpeed(pill->newSpeed());
            }
        }
        const BacteriaAnimView::Population moving = population;
        for (const auto& c : moving)
            c->moveBacteria(moving, tilt, pill.get());
        for (const auto& c : moving)
            c->setSpeed(c->newSpeed());
        plat::ViewAnimation::commitAnimations();
        for (const auto& c : moving)
            c->playNextPendingAnimation();
    }
    void removePill() {
        pill->removePill();
        pill->removeFromSuperview();
        pill.reset();
    }

    void removeBacteria(BacteriaAnimView* character) override {
        character->setDelegate(nullptr);
        character->removeFromSuperview();
        std::erase_if(population, [character](const auto& c) { return c.get() == character; });
    }
    void pauseAndResetCurrentAnimation() override {
        for (const auto& c : population)
            if (!c->isMultiplyInProgress()) c->stopAnimatingAndReset();
    }

    BacteriaAnimView::Population population;
    std::shared_ptr<BacteriaPillView> pill;

  private:
    std::shared_ptr<plat::View> sceneView_;
};

// What happened to a character over the scene.
struct Seen {
    bool laughed = false;
    bool laughedFromTheOther = false;
    double laughingSince = -1;
    int framesLaughing = 0;
};

class BacteriaSceneTest : public ::testing::Test {
  protected:
    BacteriaSceneTest() {
        plat::Paths::setBundleDirectory(JIB_TEST_BUNDLE_DIR);
        window = std::make_shared<plat::Window>();
        window->makeKeyAndVisible();
    }
    static plat::Application& app() { return plat::Application::sharedApplication(); }

    testenv::ProgramState state{{.start = 500.0, .seed = 20240611}};
    std::shared_ptr<plat::Window> window;
};

TEST_F(BacteriaSceneTest, CharactersLaughFlyRollAndPop) {
    auto sceneView = std::make_shared<plat::View>(plat::Rect(0, 0, 320, 480));
    auto background = std::make_shared<plat::ImageView>(plat::decodeImageFile(
        plat::Paths::appendPathComponent(JIB_TEST_BUNDLE_DIR, "Blood-membrane-iPhone.jpg")));
    background->setFrame(sceneView->bounds());
    background->setUserInteractionEnabled(false);
    sceneView->addSubview(background);
    window->addSubview(sceneView);

    AnimRecording& take = AnimRecording::sharedRecording();
    AnimationFrameRecorder::install(&take);
    take.startRecording();

    Scene scene(sceneView);
    auto a = scene.addCharacter({40, 40}, {0.4f, 0.2f});
    auto b = scene.addCharacter({150, 80}, {-0.3f, 0.2f});

    const std::string framesDir = testenv::makeScratchDir("scene-frames");
    plat::SoftwareRenderer renderer(nullptr);
    std::map<const BacteriaAnimView*, Seen> seen;
    FloatPoint tilt;
    plat::Point bBeforeFlick, bAfterFlick;
    FloatPoint bThrownAt;
    plat::Point aBeforeTilt, bBeforeTilt, aAfterTilt, bAfterTilt;
    double aPoppedAt = -1;

    // The script, in seconds from the start.
    const double start = state.now();
    auto fingerOn = [&](const BacteriaAnimView& c, double dx, double dy) {
        const plat::Point centre = c.centerCoords(c.frame().origin);
        return plat::Point{centre.x + dx, centre.y + dy};
    };
    std::multimap<int, std::function<void()>> script; // by step index
    auto at = [&](double seconds, std::function<void()> action) {
        script.emplace(int(seconds * 10 + 0.5), std::move(action));
    };
    // 1.5 s to 5 s: rubbing a back and forth tickles it into laughter, which spreads to b.
    plat::Point rubAnchor;
    at(1.5, [&] {
        rubAnchor = fingerOn(*a, 0, 0);
        app().sendTouches({{1, TouchPhase::Began, rubAnchor}});
    });
    for (int k = 0; k < 34; ++k)
        at(1.6 + 0.1 * k, [&, k] {
            const double dx = k % 2 == 0 ? 20 : -20;
            app().sendTouches({{1, TouchPhase::Moved, {rubAnchor.x + dx, rubAnchor.y}}});
        });
    at(5.0, [&] { app().sendTouches({{1, TouchPhase::Ended, {rubAnchor.x - 20, rubAnchor.y}}}); });
    // 5.5 s: b is flicked down and to the right.
    at(5.5, [&] {
        bBeforeFlick = b->frame().origin;
        app().sendTouches({{2, TouchPhase::Began, fingerOn(*b, 0, 0)}});
    });
    at(5.6, [&] {
        app().sendTouches({{2, TouchPhase::Moved, fingerOn(*b, 30, 30)}});
        bThrownAt = b->speed();
    });
    at(5.7, [&] { app().sendTouches({{2, TouchPhase::Ended, fingerOn(*b, 30, 30)}}); });
    at(6.1, [&] { bAfterFlick = b->frame().origin; });
    // 6.5 s to 8.8 s: the device tilts to the left and both roll that way.
    at(6.5, [&] {
        aBeforeTilt = a->frame().origin;
        bBeforeTilt = b->frame().origin;
        app().sendAcceleration(-1.0, 0.0, -0.2);
    });
    at(8.8, [&] {
        aAfterTilt = a->frame().origin;
        bAfterTilt = b->frame().origin;
        app().sendAcceleration(0.0, 0.0, -1.0);
    });
    // 9 s: a pill comes in from the right and is thrown at a.
    at(9.0, [&] {
        const plat::Point target = fingerOn(*a, 0, 0);
        scene.addPill({std::min(target.x + 80, 260.0), target.y - 25});
        scene.pill->setSpeed({});
    });
    at(9.1, [&] { app().sendTouches({{3, TouchPhase::Began, scene.pill->center()}}); });
    at(9.2, [&] {
        const plat::Point p = scene.pill->center();
        app().sendTouches({{3, TouchPhase::Moved, {p.x - 20, p.y + 2}}});
    });
    at(9.25, [&] {
        const plat::Point p = scene.pill->center();
        app().sendTouches({{3, TouchPhase::Ended, {p.x - 20, p.y + 2}}});
    });

    const int steps = 125;
    for (int i = 0; i < steps; ++i) {
        state.loop().runUntil(start + i * 0.1);
        const auto range = script.equal_range(i);
        for (auto it = range.first; it != range.second; ++it)
            it->second();
        const plat::Acceleration& g = plat::Accelerometer::sharedAccelerometer().acceleration();
        tilt = FloatPoint{float(g.x), float(g.y)};
        scene.step(tilt);

        if (aPoppedAt < 0 && a->wasPoped()) aPoppedAt = state.now() - start;
        for (const auto& c : scene.population) {
            Seen& s = seen[c.get()];
            if (!c->isLaughing()) continue;
            s.laughed = true;
            ++s.framesLaughing;
            const auto source = c->laughSource();
            if (source && source != c) s.laughedFromTheOther = true;
        }
        // Half a second apart, between the steps and the frames' ticks (encoding is the slow part).
        if (i % 5 == 0) {
            state.loop().runUntil(start + i * 0.1 + 0.05);
            const plat::Image frame = renderer.renderImage(*window, 1.0, state.now());
            char name[32];
            std::snprintf(name, sizeof name, "/scene_%03d.png", i);
            plat::writePngFile(frame, framesDir + name);
        }
    }
    take.stopRecording(SoundAnimation::animationStartImagePath());
    std::cout << "scene frames: " << framesDir << "\n";

    // Laughing: a was tickled, b caught it from a.
    EXPECT_TRUE(seen[a.get()].laughed);
    EXPECT_TRUE(seen[b.get()].laughed);
    EXPECT_TRUE(seen[b.get()].laughedFromTheOther);
    // Flying: the flick threw b down and to the right at the phone's throw speed.
    EXPECT_FLOAT_EQ(bThrownAt.x, 10);
    EXPECT_FLOAT_EQ(bThrownAt.y, 10);
    EXPECT_GT(bAfterFlick.x - bBeforeFlick.x, 25);
    EXPECT_GT(bAfterFlick.y - bBeforeFlick.y, 25);
    // Rolling: the tilt to the left moved both to the left, up to the wall.
    EXPECT_LT(aAfterTilt.x, aBeforeTilt.x - 20);
    EXPECT_LT(bAfterTilt.x, bBeforeTilt.x - 20);
    EXPECT_GE(aAfterTilt.x, -a->bacteriaXOffset());
    // Popping: the pill popped a, which left the scene and whose layer the take hides.
    EXPECT_GT(aPoppedAt, 9.1);
    EXPECT_LT(aPoppedAt, 10.0);
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(scene.population, BacteriaAnimView::Population{b});
    const auto& layers = take.animationLayers();
    ASSERT_TRUE(layers.count(a->layerIndex()));
    EXPECT_FALSE(layers.at(a->layerIndex()).back().imagePath);
    ASSERT_TRUE(layers.count(b->layerIndex()));
    EXPECT_GT(layers.at(b->layerIndex()).size(), 50u);
}

} // namespace
