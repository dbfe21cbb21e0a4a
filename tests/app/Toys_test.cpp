// The toys and the screen's own touches in the whole application, headless on the virtual
// clock: the donut's meal and split and the chorus that follows it, the pill, the needle
// and listening after it, the tilt, the scene standing still during a take.
#include "animation/BacteriaPillView.h"
#include "animation/NeedleView.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Notifications.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/Touch.h"
#include "tests/app/HeadlessToy.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace toytest;

namespace {

const std::string& latePhrase() {
    // Said after the donut's meal and split are over.
    static const std::string file = speechfixtures::makeSpeech(testenv::makeSharedScratchDir("late"), "late",
                                                               "Hello there, how are you today", 9.0, 4.0);
    return file;
}

void press(const plat::View& button, uint64_t finger = 11) {
    HeadlessToy::press(button, finger);
}

bool inputMuted(const MumbletViewController& screen) {
    return screen.audioController()->recorder().mInputGate.inputMuted();
}

int voicesCount(const MumbletViewController& screen) {
    return screen.audioController()->recorder().mSoundProcessing->VoicesCount();
}

plat::Point centreOf(const BacteriaAnimView& view) {
    return view.centerCoords(view.frame().origin);
}

// The chorus of the late phrase, with or without a donut pressed before it.
struct Chorus {
    Samples speaker;
    int voicesAtOutputStart = -1;
    size_t characters = 0;
    double start = 0;
};

Chorus chorusOfLatePhrase(bool donut) {
    testenv::SeededRandom seed(7);
    HeadlessToy toy({latePhrase()});
    MumbletViewController& screen = toy.screen();
    Chorus chorus;
    if (donut) toy.at(1.5, [&] { press(*screen.btnBacteriaDonut()); });
    // The characters' own sounds play through the same output: the chorus is the talk animation's.
    toy.every(0.05, 0.0, 20.0, [&](double t) {
        if (chorus.start == 0 && screen.currAnimation() == screen.talkAnimation()) {
            chorus.start = t;
            chorus.voicesAtOutputStart = voicesCount(screen);
            chorus.characters = screen.arrBacteria().size();
        }
    });
    toy.runUntil(20.0);
    chorus.speaker = toy.speaker();
    return chorus;
}

TEST(Toys, TheDonutFeedsACharacterThatSplitsAndTheNextChorusHasThreeVoices) {
    {
        testenv::SeededRandom seed(3);
        HeadlessToy toy({latePhrase()});
        MumbletViewController& screen = toy.screen();
        toy.runUntil(1.5);
        ASSERT_TRUE(screen.btnBacteriaDonut()->isEnabled());
        press(*screen.btnBacteriaDonut());
        EXPECT_FALSE(screen.btnBacteriaDonut()->isEnabled()) << "until the next motion step";
        EXPECT_EQ(screen.btnBacteriaDonut()->currentBackgroundImage(),
                  plat::imageNamed("gumb-donut2-60.png"));
        int eating = 0;
        for (const auto& c : screen.arrBacteria())
            if (c->isEatAnimation(c->currentAnimation().get())) ++eating;
        EXPECT_EQ(eating, 1) << "one character eats per press";
        EXPECT_EQ(screen.bacteriaCount(), 3) << "the eater counts twice";
        EXPECT_FALSE(screen.audioController()->recorder().mIsRunning) << "listening stops while it eats";
        toy.runUntil(1.65);
        EXPECT_TRUE(screen.btnBacteriaDonut()->isEnabled()) << "three is below the limit";
        EXPECT_EQ(screen.btnBacteriaDonut()->currentBackgroundImage(), plat::imageNamed("gumb-donut-60.png"));

        double splitAt = 0;
        toy.every(0.05, 1.5, 9.0, [&](double t) {
            if (splitAt == 0 && screen.arrBacteria().size() == 3) splitAt = t;
        });
        toy.runUntil(9.0);
        ASSERT_GT(splitAt, 0) << "the eater split";
        EXPECT_EQ(screen.arrBacteria().size(), 3u);
        EXPECT_EQ(voicesCount(screen), 3);
        EXPECT_TRUE(screen.audioController()->recorder().mIsRunning) << "the newcomer restarted listening";
    }

    const Chorus three = chorusOfLatePhrase(true);
    const Chorus two = chorusOfLatePhrase(false);
    EXPECT_EQ(three.characters, 3u);
    EXPECT_EQ(three.voicesAtOutputStart, 3);
    EXPECT_EQ(two.voicesAtOutputStart, 2);
    ASSERT_GT(three.start, 9.0) << "the chorus answers the late phrase";
    EXPECT_NEAR(three.start, two.start, 0.05);
    // Same phrase, same moment: the third voice is what differs.
    const Span heard = loudSpan(two.speaker, long(two.start * kRate));
    ASSERT_GT(heard.first, 0);
    double difference = 0, energy = 0;
    for (long i = heard.first; i < heard.end && i < long(three.speaker.size()); ++i) {
        const double a = three.speaker[size_t(i)], b = two.speaker[size_t(i)];
        difference += (a - b) * (a - b);
        energy += b * b;
    }
    EXPECT_GT(difference / energy, 0.1) << "three voices sound different from two";
}

TEST(Toys, TheDonutIsDisabledAtSixUntilACharacterGoes) {
    testenv::SeededRandom seed(5);
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    toy.runUntil(1.5);
    for (int i = 0; i < 3; ++i)
        screen.addNewBacteria(nullptr);
    toy.runUntil(3.0);
    ASSERT_EQ(screen.bacteriaCount(), 5);
    EXPECT_TRUE(screen.btnBacteriaDonut()->isEnabled());

    press(*screen.btnBacteriaDonut());
    EXPECT_EQ(screen.bacteriaCount(), 6) << "five, and the eater twice";
    bool everEnabled = false;
    toy.every(0.1, 3.05, 12.0, [&](double) { everEnabled |= screen.btnBacteriaDonut()->isEnabled(); });
    toy.runUntil(12.0);
    EXPECT_EQ(screen.arrBacteria().size(), 6u);
    EXPECT_FALSE(everEnabled) << "at six the motion step leaves it disabled";
    EXPECT_EQ(screen.btnBacteriaDonut()->currentBackgroundImage(), plat::imageNamed("gumb-donut2-60.png"));

    // A press at six feeds nobody.
    press(*screen.btnBacteriaDonut());
    for (const auto& c : screen.arrBacteria())
        EXPECT_FALSE(c->isMultiplyInProgress());

    toy.tap(*screen.arrBacteria()[0]);
    toy.runUntil(12.2);
    EXPECT_TRUE(screen.btnBacteriaDonut()->isEnabled()) << "a pop brings the count below six";
}

TEST(Toys, ThePillPopsACharacterItMeetsAndGoesAfterTenSeconds) {
    testenv::SeededRandom seed(9);
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    toy.runUntil(1.5);
    press(*screen.btnBacteriaPill());
    const auto pill = screen.pillView();
    ASSERT_TRUE(pill);
    press(*screen.btnBacteriaPill());
    EXPECT_EQ(screen.pillView(), pill) << "one pill at a time";
    EXPECT_EQ(pill->tag(), MumbletViewController::kPillTag);
    EXPECT_EQ(pill->layerIndex(), 999);
    EXPECT_EQ(screen.myAnimatedView()->subviews().back(), pill) << "in front of the characters";
    const double made = pill->creationTime() - toy.start();

    // Put the pill on a character.
    const auto victim = screen.arrBacteria()[0];
    const plat::Point target = centreOf(*victim), at = centreOf(*pill);
    plat::Rect frame = pill->frame();
    frame.origin.x += target.x - at.x;
    frame.origin.y += target.y - at.y;
    pill->setFrame(frame);
    toy.runUntil(1.65);
    EXPECT_TRUE(victim->wasPoped());
    toy.runUntil(5.0);
    EXPECT_EQ(victim->superview(), nullptr) << "popped and gone";

    toy.runUntil(made + 10.0 - 0.05);
    EXPECT_EQ(screen.pillView(), pill);
    EXPECT_EQ(pill->superview(), screen.myAnimatedView().get());
    toy.runUntil(made + 10.15);
    EXPECT_FALSE(screen.pillView()) << "gone more than 10 s after it was made";
    EXPECT_EQ(pill->superview(), nullptr);
}

TEST(Toys, APauseTakesThePillAndTheNeedleAway) {
    testenv::SeededRandom seed(23);
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    toy.runUntil(1.5);
    press(*screen.btnBacteriaPill());
    press(*screen.btnBacteriaNeedle());
    const auto subviews = screen.myAnimatedView()->subviews();
    EXPECT_EQ(subviews.back(), screen.needleView()) << "the needle in front of everything";
    EXPECT_EQ(subviews[subviews.size() - 2], screen.pillView());
    screen.pauseAnimations();
    EXPECT_FALSE(screen.pillView());
    EXPECT_FALSE(screen.needleView());
}

TEST(Toys, TheNeedleDrivesEveryCharacterCrazyAndListeningComesBack) {
    testenv::SeededRandom seed(11);
    HeadlessToy toy({latePhrase()});
    MumbletViewController& screen = toy.screen();
    toy.runUntil(1.5);
    press(*screen.btnBacteriaNeedle());
    const auto needle = screen.needleView();
    ASSERT_TRUE(needle);
    EXPECT_EQ(needle->tag(), MumbletViewController::kNeedleTag);
    EXPECT_EQ(needle->layerIndex(), 1000);
    EXPECT_TRUE(inputMuted(screen)) << "the microphone is deaf during the needle";

    toy.runUntil(1.5 + 2.3 - 0.02);
    for (const auto& c : screen.arrBacteria())
        EXPECT_FALSE(c->isCrazyAnimation(c->currentAnimation().get()));
    toy.runUntil(1.5 + 2.3 + 0.02);
    for (const auto& c : screen.arrBacteria())
        EXPECT_TRUE(c->isCrazyAnimation(c->currentAnimation().get())) << "character " << c->tag();

    toy.runUntil(8.5);
    EXPECT_FALSE(screen.needleView()) << "removed once it has played";
    EXPECT_EQ(needle->superview(), nullptr);
    EXPECT_FALSE(inputMuted(screen));
    EXPECT_TRUE(screen.audioController()->recorder().mIsRunning);
    toy.runUntil(20.0);
    ASSERT_FALSE(toy.outputStarts().empty());
    EXPECT_GT(toy.outputStarts().back(), 9.0) << "the phrase said afterwards is repeated";
}

TEST(Toys, ListeningComesBackWhenThePauseOrAnEmptySceneCutsTheNeedleShort) {
    {
        SCOPED_TRACE("resign and become active during the wait");
        testenv::SeededRandom seed(17);
        HeadlessToy toy({latePhrase()});
        MumbletViewController& screen = toy.screen();
        toy.runUntil(1.5);
        press(*screen.btnBacteriaNeedle());
        toy.runUntil(2.0);
        HeadlessToy::app().resignActive();
        toy.runUntil(2.5);
        HeadlessToy::app().becomeActive();
        EXPECT_FALSE(screen.needleView());
        toy.runUntil(2.85);
        EXPECT_FALSE(inputMuted(screen));
        EXPECT_TRUE(screen.audioController()->recorder().mIsRunning);
        toy.runUntil(20.0);
        ASSERT_EQ(toy.outputStarts().size(), 1u) << "the phrase is heard and repeated";
    }
    {
        SCOPED_TRACE("no character left for the frenzy");
        testenv::SeededRandom seed(19);
        HeadlessToy toy({latePhrase()});
        MumbletViewController& screen = toy.screen();
        toy.runUntil(1.5);
        toy.tap(*screen.arrBacteria()[0]);
        toy.tap(*screen.arrBacteria()[1]);
        double emptyAt = 1.5;
        while (!screen.areBacteriasExtincted() && emptyAt < 5.0)
            toy.runUntil(emptyAt += 0.05);
        ASSERT_TRUE(screen.areBacteriasExtincted());
        press(*screen.btnBacteriaNeedle());
        toy.runUntil(emptyAt + 2.25);
        EXPECT_TRUE(inputMuted(screen)) << "deaf while the needle plays";
        toy.runUntil(emptyAt + 2.3 + 0.35);
        EXPECT_TRUE(screen.areBacteriasExtincted()) << "before the refill";
        EXPECT_FALSE(inputMuted(screen)) << "a frenzy without sound does not leave the toy deaf";
    }
}

TEST(Toys, AFreedLayerNumberIsReused) {
    testenv::SeededRandom seed(23);
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    toy.runUntil(1.5);
    screen.addNewBacteria(nullptr);
    screen.addNewBacteria(nullptr);
    const auto onLayer2 = screen.arrBacteria()[1];
    ASSERT_EQ(onLayer2->layerIndex(), 2);
    screen.removeBacteria(onLayer2.get());
    EXPECT_EQ(screen.getNewLayerIndex(), 2);
    screen.addNewBacteria(nullptr);
    EXPECT_EQ(screen.arrBacteria().back()->layerIndex(), 2);
    screen.addNewBacteria(nullptr);
    EXPECT_EQ(screen.arrBacteria().back()->layerIndex(), 5);
}

// Puts every character at rest in the middle of the scene, apart from each other and from
// the walls, in a line across the way a tilt will roll them: only the tilt moves them then.
// Returns their centres.
std::vector<plat::Point> placeAtRest(MumbletViewController& screen, bool rollingSideways) {
    const plat::Size scene = screen.myAnimatedView()->frame().size;
    std::vector<plat::Point> centres;
    for (size_t i = 0; i < screen.arrBacteria().size(); ++i) {
        BacteriaAnimView& c = *screen.arrBacteria()[i];
        const double across = (2.0 * i + 1.0) / (2.0 * screen.arrBacteria().size());
        const plat::Point target = rollingSideways ? plat::Point{scene.width / 2, scene.height * across}
                                                   : plat::Point{scene.width * across, scene.height / 2};
        const plat::Point centre = centreOf(c);
        plat::Rect frame = c.frame();
        frame.origin.x += target.x - centre.x;
        frame.origin.y += target.y - centre.y;
        c.setFrame(frame);
        c.setSpeed({0, 0});
        centres.push_back(centreOf(c));
    }
    return centres;
}

TEST(Toys, ATiltMovesTheWholePopulationItsWayOnPhoneAndTablet) {
    struct Tilt {
        double x, y;
        int dx, dy;   // the expected direction on screen
        int tabletDy; // a tablet held upside down rolls them the other way: its interface stays upright
    } tilts[] = {{0.8, 0, 1, 0, 0}, {-0.8, 0, -1, 0, 0}, {0, 0.8, 0, -1, 1}, {0, -0.8, 0, 1, 1}};
    for (bool tablet : {false, true}) {
        for (Tilt tilt : tilts) {
            if (tablet) tilt.dy = tilt.tabletDy;
            SCOPED_TRACE(std::string(tablet ? "tablet" : "phone") + " tilt " + std::to_string(tilt.x) + "," +
                         std::to_string(tilt.y));
            testenv::SeededRandom seed(13);
            HeadlessToy toy({{}, false, 0.1, tablet});
            MumbletViewController& screen = toy.screen();
            toy.runUntil(1.5);
            HeadlessToy::app().sendAcceleration(tilt.x, tilt.y, -0.6);
            toy.runUntil(1.65); // the accelerometer has reported
            const std::vector<plat::Point> before = placeAtRest(screen, tilt.dx != 0);
            toy.runUntil(2.65);
            for (size_t i = 0; i < before.size(); ++i) {
                const plat::Point after = centreOf(*screen.arrBacteria()[i]);
                EXPECT_GT(tilt.dx * (after.x - before[i].x) + tilt.dy * (after.y - before[i].y), 2.0)
                    << "character " << i;
                EXPECT_NEAR(tilt.dy * (after.x - before[i].x) + tilt.dx * (after.y - before[i].y), 0.0, 0.5)
                    << "only along the tilt";
            }
        }
    }
}

TEST(Toys, ATabletLyingFaceUpIgnoresTheTiltUntilItIsTippedClearlyOntoASide) {
    // Each second the device is held a new way, and the characters are put at rest again.
    struct Phase {
        const char* what;
        double x, y, z;
        bool tabletRolls;
    } phases[] = {
        {"tipped 30 degrees to the right", 0.5, 0, -0.866, false},
        {"just past the diagonal: still face up", 0.72, 0, -0.69, false},
        {"clearly on its right side", 0.9, 0, -0.44, true},
        {"back just past the diagonal: still on its side", 0.69, 0, -0.72, true},
        {"flat again", 0, 0, -1, false},
    };
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        testenv::SeededRandom seed(13);
        HeadlessToy toy({{}, false, 0.1, tablet});
        MumbletViewController& screen = toy.screen();
        std::vector<plat::DeviceOrientation> posted;
        auto token = plat::NotificationCenter::defaultCenter().addObserver(
            plat::kDeviceOrientationDidChangeNotification, [&](const plat::Notification& n) {
                posted.push_back(std::any_cast<plat::DeviceOrientation>(n.object));
            });
        toy.runUntil(1.5);
        double t = 1.5;
        for (const Phase& phase : phases) {
            SCOPED_TRACE(phase.what);
            HeadlessToy::app().sendAcceleration(phase.x, phase.y, phase.z);
            toy.runUntil(t + 0.15); // the accelerometer has reported
            const std::vector<plat::Point> before = placeAtRest(screen, true);
            toy.runUntil(t += 1.15);
            const bool rolls = tablet ? phase.tabletRolls : phase.x != 0;
            for (size_t i = 0; i < before.size(); ++i) {
                const double moved = centreOf(*screen.arrBacteria()[i]).x - before[i].x;
                if (rolls) {
                    EXPECT_GT(moved, 2.0) << "character " << i;
                } else {
                    EXPECT_NEAR(moved, 0.0, 0.01) << "character " << i;
                }
            }
        }
        EXPECT_EQ(posted, (std::vector<plat::DeviceOrientation>{plat::DeviceOrientation::LandscapeRight,
                                                                plat::DeviceOrientation::FaceUp}));
        EXPECT_EQ(HeadlessToy::app().statusBarOrientation(), plat::InterfaceOrientation::Portrait)
            << "the interface stays upright";
    }
}

TEST(Toys, TheSceneStandsStillWhileATakeRecordsAndACharacterListens) {
    for (const bool needle : {false, true}) {
        SCOPED_TRACE(needle ? "the needle" : "the pill");
        testenv::SeededRandom seed(23);
        HeadlessToy toy({phrases().one});
        MumbletViewController& screen = toy.screen();
        toy.runUntil(0.5);
        AnimRecording::sharedRecording().startRecording();
        double listeningAt = 0.5;
        while (!screen.isRecordingAndListeningInProgress() && listeningAt < 4.0)
            toy.runUntil(listeningAt += 0.05);
        ASSERT_TRUE(screen.isRecordingAndListeningInProgress()) << "a character listens during the take";
        std::vector<plat::Rect> before;
        for (const auto& c : screen.arrBacteria())
            before.push_back(c->frame());
        toy.runUntil(listeningAt + 0.45);
        ASSERT_TRUE(screen.isRecordingAndListeningInProgress());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(screen.arrBacteria()[i]->frame(), before[i]) << "character " << i;

        // A press of a toy ends the listen phase first, then the toy runs and the scene moves again.
        press(needle ? *screen.btnBacteriaNeedle() : *screen.btnBacteriaPill());
        const double pressedAt = toy.now();
        EXPECT_FALSE(screen.isRecordingAndListeningInProgress());
        EXPECT_EQ(screen.currAnimation(), nullptr);
        EXPECT_TRUE(AnimRecording::sharedRecording().isRecording()) << "the take goes on";
        if (needle) {
            EXPECT_TRUE(screen.needleView());
            EXPECT_TRUE(inputMuted(screen)) << "the microphone is deaf during the needle";
            toy.runUntil(pressedAt + 2.3 + 0.02);
            for (const auto& c : screen.arrBacteria())
                EXPECT_TRUE(c->isCrazyAnimation(c->currentAnimation().get())) << "character " << c->tag();
        } else {
            EXPECT_TRUE(screen.pillView());
            toy.runUntil(pressedAt + 0.35);
        }
        EXPECT_NE(screen.arrBacteria()[0]->frame(), before[0]);
        AnimRecording::sharedRecording().markRecordingStop();
        AnimRecording::sharedRecording().stopRecording(SoundAnimation::animationStartImagePath());
    }
}

TEST(Toys, APillOlderThanTenSecondsStaysWhileTheSceneStandsStill) {
    testenv::SeededRandom seed(23);
    HeadlessToy toy({latePhrase()}); // said from 9 s on
    MumbletViewController& screen = toy.screen();
    toy.runUntil(0.3);
    press(*screen.btnBacteriaPill());
    const auto pill = screen.pillView();
    ASSERT_TRUE(pill);
    const double made = pill->creationTime() - toy.start();
    // Everything at rest and apart, the pill in a corner, so that nothing meets anything.
    toy.runUntil(0.35);
    placeAtRest(screen, false);
    plat::Rect corner = pill->frame();
    corner.origin = {20, 20};
    pill->setFrame(corner);
    pill->setSpeed({0, 0});
    AnimRecording::sharedRecording().startRecording();

    double listenFrom = 0, listenTo = 0, pillGoneAt = 0;
    toy.every(0.05, 1.0, 14.0, [&](double t) {
        const bool still = screen.isRecordingAndListeningInProgress();
        if (still && listenFrom == 0) listenFrom = t;
        if (!still && listenFrom > 0 && listenTo == 0) listenTo = t;
        if (!screen.pillView() && pillGoneAt == 0) pillGoneAt = t;
    });
    toy.runUntil(14.0);
    ASSERT_GT(listenFrom, 0) << "the characters listened during the take";
    EXPECT_LT(listenFrom, made + 10.0 - 0.5);
    EXPECT_GT(listenTo, made + 10.0 + 0.5) << "the pill aged past 10 s while they listened";
    EXPECT_GE(pillGoneAt, listenTo) << "it stayed while the scene stood still";
    EXPECT_LE(pillGoneAt, listenTo + 0.15) << "and went at the first step that moved";
    EXPECT_EQ(pill->superview(), nullptr);
    AnimRecording::sharedRecording().markRecordingStop();
    AnimRecording::sharedRecording().stopRecording(SoundAnimation::animationStartImagePath());
}

TEST(Toys, TheScreenKeepsARecordOfEachFingerOnItUntilTheTapTest) {
    testenv::SeededRandom seed(23);
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    toy.runUntil(1.5);
    // A spot where a finger lands on the scene itself, not on a character or a control.
    plat::Point spot{-1, -1};
    for (double y = 100; y < 400 && spot.x < 0; y += 10)
        for (double x = 20; x < 300 && spot.x < 0; x += 10)
            if (toy.window().hitTest({x, y}) == screen.myAnimatedView().get()) spot = {x, y};
    ASSERT_GE(spot.x, 0);
    HeadlessToy::app().sendTouches({{1, plat::TouchPhase::Began, spot}});
    ASSERT_EQ(screen.touchesArray().size(), 1u);
    EXPECT_EQ(screen.touchesArray()[0]->startPoint(), spot);
    toy.runUntil(1.5 + 0.1);
    EXPECT_EQ(screen.touchesArray().size(), 1u);
    toy.runUntil(1.5 + 0.25);
    EXPECT_TRUE(screen.touchesArray().empty()) << "taken out by the tap test";
    HeadlessToy::app().sendTouches({{1, plat::TouchPhase::Ended, spot}});

    // A finger lifted before the test leaves no record either.
    HeadlessToy::app().sendTouches({{2, plat::TouchPhase::Began, spot}});
    HeadlessToy::app().sendTouches({{2, plat::TouchPhase::Ended, spot}});
    EXPECT_TRUE(screen.touchesArray().empty());

    // Fingers whose lift-off never comes: past 50 records, the next touch-down drops them all.
    for (uint64_t finger = 10; finger < 61; ++finger)
        HeadlessToy::app().sendTouches({{finger, plat::TouchPhase::Began, spot}});
    EXPECT_EQ(screen.touchesArray().size(), 51u);
    HeadlessToy::app().sendTouches({{99, plat::TouchPhase::Began, spot}});
    EXPECT_EQ(screen.touchesArray().size(), 1u);
}

} // namespace
