#pragma once
// Shared by the character tests: a scratch bundle holding every folder and sound of a
// character's animation set (tiny frames), a window on a virtual main loop to play touches
// into, a take that records what the characters report, a scripted random source, and a
// delegate that records the main screen's messages.
#include "animation/BacteriaAnimView.h"
#include "animation/BacteriaPillView.h"
#include "animation/NeedleView.h"
#include "audio/AQPlayer.h"
#include "platform/foundation/Device.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/animation/AnimationFixture.h"
#include "tests/platform/audio/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace chartest {

// Frames per folder: long enough to tell the animations apart by their lengths.
struct FolderFrames {
    const char* folder;
    int frames;
};
inline constexpr FolderFrames kCharacterFolders[] = {
    {"blink", 3},   {"lookLeftRight", 4}, {"sway", 4},           {"bumpUpDown", 3},    {"bumpLeftRight", 3},
    {"laugh", 12},  {"laughGiggle", 5},   {"laughGuffaw", 6},    {"crazy1", 5},        {"crazy2", 5},
    {"explode", 4}, {"eatPinkDonut", 5},  {"eatOrangeDonut", 5}, {"eatBrownDonut", 5}, {"multiply", 12},
    {"talk", 16},   {"listen", 2},        {"needle", 6},
};
inline const char* const kSounds[] = {"laugh",      "smeh",     "laugh2",      "laugh3",
                                      "krohotanje", "crazy_1",  "crazy_1_alt", "crazy_1_alt2",
                                      "explode",    "explode2", "eat2",        "multiply"};

// The main screen's side, as far as a character sees it.
class RecordingDelegate : public BacteriaAnimViewDelegate {
  public:
    void removeBacteria(BacteriaAnimView* character) override { removed.push_back(character); }
    void addNewBacteria(BacteriaAnimView* parent) override { added.push_back(parent); }
    void pauseAndResetCurrentAnimation() override {
        ++resets;
        for (const auto& c : population)
            if (!c->isMultiplyInProgress()) c->stopAnimatingAndReset();
    }

    std::vector<BacteriaAnimView*> removed;
    std::vector<BacteriaAnimView*> added;
    int resets = 0;
    BacteriaAnimView::Population population;
};

class CharacterTest : public ::testing::Test {
  protected:
    explicit CharacterTest(bool tablet = false) : tablet_(tablet) {
        plat::Device::setTablet(tablet);
        const char* animations = tablet ? "AnimationsBacteriaIpad" : "AnimationsBacteria";
        for (const FolderFrames& f : kCharacterFolders)
            bundle.addFrames(f.folder, f.frames, "png", animations);
        for (const char* sound : kSounds)
            bundle.addSound(sound);
        for (const char* pill : {"pill-50.png", "pill-100.png"}) {
            plat::Image image(4, 4);
            for (int p = 0; p < 16; ++p)
                image.mutablePixels()[p] = plat::premultipliedPixel(1, 1, 1, 1);
            plat::writePngFile(image, bundle.bundle() + "/" + pill);
        }
        loop.runFor(1000.0); // no time stamp of the test is 0, the value of "never"
        window = std::make_shared<plat::Window>();
        window->makeKeyAndVisible();
    }
    // Fingers still down are cancelled while the scripted random source lives: a cancelled
    // tap may pop its character, which draws.
    ~CharacterTest() override { app().reset(); }

    static plat::Application& app() { return plat::Application::sharedApplication(); }

    // A character with its view origin at (x, y), which must lie within the random range
    // (183 x 215 on a phone, 495 x 504 on a tablet); paused, as the factory makes it.
    std::shared_ptr<BacteriaAnimView> makeCharacter(uint32_t x, uint32_t y, AQPlayer* withPlayer = nullptr) {
        random.append({x, y});
        auto character = BacteriaAnimView::animViewWithSoundPlayer(withPlayer);
        character->setDelegate(&delegate);
        character->setLayerIndex(int32_t(delegate.population.size()) + 1);
        delegate.population.push_back(character);
        window->addSubview(character);
        return character;
    }
    // As above, then unpaused with nothing playing, so the choice rules alone decide.
    std::shared_ptr<BacteriaAnimView> makeActiveCharacter(uint32_t x, uint32_t y,
                                                          AQPlayer* withPlayer = nullptr) {
        auto character = makeCharacter(x, y, withPlayer);
        character->setAnimationsPaused(false);
        return character;
    }
    std::shared_ptr<BacteriaPillView> makePill(uint32_t xDraw, uint32_t yDraw) {
        random.append({xDraw, yDraw});
        auto pill = BacteriaPillView::animViewWithSoundPlayer(nullptr);
        window->addSubview(pill);
        return pill;
    }

    // One motion step of the whole population in the main screen's order: every character
    // moves, then every speed becomes the new speed, then each plays what its step chose.
    void stepPopulation(FloatPoint tilt = {}, const BacteriaPillView* pill = nullptr) {
        const BacteriaAnimView::Population population = delegate.population;
        for (const auto& c : population)
            c->moveBacteria(population, tilt, pill);
        for (const auto& c : population)
            c->setSpeed(c->newSpeed());
        for (const auto& c : population)
            c->playNextPendingAnimation();
    }

    void touch(uint64_t finger, plat::TouchPhase phase, plat::Point at) {
        app().sendTouches({{finger, phase, at}});
    }

    bool tablet_;
    // The virtual sound device brings the virtual main loop; the player mixes the sounds.
    audiotest::VirtualSoundDevice device;
    testenv::ProgramState& loop = device.loop;
    animtest::ScratchBundle bundle{"characters"};
    animtest::RecordingTake take;
    testenv::ScriptedRandom random{{}};
    RecordingDelegate delegate;
    std::shared_ptr<plat::Window> window;
};

} // namespace chartest
