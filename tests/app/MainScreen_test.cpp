// The main screen as the application builds it: the scene and its first characters, the
// population growing and emptying, the microphone coming and going, the view unloaded and
// loaded again, and the application's state.
#include "animation/FrameImageCache.h"
#include "online/ads/AdViewController.h"
#include "online/net/NetworkActivityIndicator.h"
#include "platform/audio/AudioSession.h"
#include "tests/app/HeadlessToy.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

using namespace toytest;

namespace {

TEST(MainScreen, BuildsTheSceneWithTwoCharactersOnPhoneAndTablet) {
    struct Layout {
        bool tablet;
        plat::Rect scene, record, countDown, about;
        const char* background;
    } layouts[] = {
        {false,
         {0, 0, 320, 480},
         {0, 0, 60, 60},
         {0, 55, 60, 20},
         {210, 10, 40, 40},
         "Blood-membrane-iPhone.jpg"},
        {true,
         {0, 0, 768, 1024},
         {0, 0, 120, 120},
         {0, 120, 120, 24},
         {560, 42, 40, 40},
         "Blood-membrane-iPad.jpg"},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.tablet ? "tablet" : "phone");
        HeadlessToy toy({phrases().one, false, 0.1, l.tablet});
        MumbletViewController& screen = toy.screen();
        EXPECT_EQ(toy.window().rootViewController().get(), &screen);
        EXPECT_EQ(screen.nibName(), l.tablet ? "JibberlooIpadViewController" : "JibberlooViewController");
        ASSERT_TRUE(screen.myAnimatedView());
        EXPECT_EQ(screen.myAnimatedView()->frame(), l.scene);
        EXPECT_EQ(screen.myAnimatedView()->superview(), screen.view().get());
        EXPECT_EQ(screen.view()->subviews().front(), screen.myAnimatedView()) << "the scene is at the back";
        ASSERT_TRUE(screen.myAnimatedView()->image());
        EXPECT_EQ(screen.backgroundImagePath(), plat::Paths::bundleDirectory() + "/" + l.background);
        EXPECT_EQ(screen.myAnimatedView()->image()->width(), int(l.scene.size.width));

        const auto& characters = screen.arrBacteria();
        ASSERT_EQ(characters.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const auto& c = characters[size_t(i)];
            EXPECT_EQ(c->tag(), i);
            EXPECT_EQ(c->layerIndex(), i + 1);
            EXPECT_EQ(c->superview(), screen.myAnimatedView().get());
            EXPECT_EQ(c->audioPlayer(), &screen.audioController()->player());
            EXPECT_EQ(c->delegate(), &screen);
        }
        EXPECT_EQ(screen.audioController()->recorder().mSoundProcessing->VoicesCount(), 2);
        EXPECT_EQ(screen.audioController()->recorder().mSoundProcessing->mAnimationTarget.load(),
                  screen.talkAnimation().get());

        // The controls as laid out; the screen made its own record button and countdown.
        const std::vector<std::shared_ptr<plat::View>>& views = screen.view()->subviews();
        auto withFrame = [&](const plat::Rect& frame) -> plat::View* {
            for (const auto& v : views)
                if (v->frame() == frame && !v->isHidden()) return v.get();
            return nullptr;
        };
        auto* record = dynamic_cast<plat::Button*>(withFrame(l.record));
        ASSERT_TRUE(record) << "record button";
        EXPECT_TRUE(record->currentBackgroundImage());
        EXPECT_TRUE(dynamic_cast<plat::Label*>(withFrame(l.countDown))) << "countdown label";
        EXPECT_TRUE(withFrame(l.about)) << "about button";
        EXPECT_TRUE(screen.lblStatus()->isHidden());
        ASSERT_TRUE(screen.adParentView());
        EXPECT_EQ(screen.adParentView()->superview(), screen.view().get());
        EXPECT_TRUE(screen.adParentView()->isHidden()) << "no ad: the empty container covers no control";
        EXPECT_EQ(views.size(), 10u)
            << "scene, six buttons, status, countdown and the ad container; the file's background is gone";

        EXPECT_FALSE(screen.animationsPaused());
        EXPECT_TRUE(screen.audioController()->recorder().mIsRunning) << "listening from the start";
        EXPECT_TRUE(alertsIn(toy.window()).empty());
        EXPECT_TRUE(HeadlessToy::app().isStatusBarHidden());
    }
}

std::string describe(const plat::Rect& r) {
    std::ostringstream text;
    text << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
    return text.str();
}

// The toy buttons as the interface files place them lie on the screen, clear of every frame
// the banner container takes (a banner would cover them and take their taps) and of the
// other controls.
TEST(MainScreen, TheToyButtonsLieClearOfEveryBannerFrameAndOfTheOtherControls) {
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        HeadlessToy toy({phrases().one, false, 0.1, tablet});
        MumbletViewController& screen = toy.screen();
        const plat::Rect whole = screen.myAnimatedView()->frame();
        const std::pair<const char*, plat::Button*> toys[] = {{"donut", screen.btnBacteriaDonut().get()},
                                                              {"pill", screen.btnBacteriaPill().get()},
                                                              {"needle", screen.btnBacteriaNeedle().get()}};
        for (const auto& [name, button] : toys) {
            ASSERT_TRUE(button) << name;
            const plat::Rect frame = button->frame();
            EXPECT_TRUE(whole.contains(frame)) << name << " at " << describe(frame);
            for (const plat::Rect& banner : AdViewController::parentViewFrames(tablet))
                EXPECT_FALSE(frame.intersects(banner))
                    << name << " at " << describe(frame) << " lies under the banner container at "
                    << describe(banner);
            for (const auto& other : screen.view()->subviews()) {
                if (other.get() == button || other == screen.myAnimatedView() ||
                    other == screen.adParentView())
                    continue;
                EXPECT_FALSE(frame.intersects(other->frame()))
                    << name << " at " << describe(frame) << " overlaps the control at "
                    << describe(other->frame());
            }
        }
    }
}

TEST(MainScreen, WithoutAMicrophoneTheAlertShowsAndPluggingOneInStartsListening) {
    // What else the front end offers follows the alert's words (the window: a sound file).
    const struct {
        std::string advice;
        std::string message;
    } cases[] = {
        {"", "Plug in your microphone..."},
        {"Without one, start jibberloo with --mic FILE to let it hear a sound file instead.",
         "Plug in your microphone...\n\nWithout one, start jibberloo with --mic FILE to let it hear a sound "
         "file "
         "instead."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.advice);
        HeadlessToy toy(
            {.beforeLaunch = [&] { plat::AudioSession::shared().setMicrophoneAdvice(c.advice); }});
        const auto alerts = alertsIn(toy.window());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "");
        EXPECT_EQ(alerts[0]->message(), c.message);
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
        toy.runUntil(1.0);
        AQRecorder& recorder = toy.screen().audioController()->recorder();
        EXPECT_FALSE(recorder.mIsRunning);
        EXPECT_EQ(toy.status(), "...");
        EXPECT_EQ(toy.screen().arrBacteria().size(), 2u) << "the characters are there all the same";

        alerts[0]->buttonAtIndex(0)->sendActions(plat::ControlEvent::TouchUpInside);
        EXPECT_TRUE(alertsIn(toy.window()).empty());
        toy.sound().setInputAvailable(true);
        toy.runUntil(1.5);
        EXPECT_TRUE(recorder.mIsRunning) << "a microphone plugged in is listened to";
        EXPECT_EQ(toy.status(), "Listening...");
        toy.sound().setInputAvailable(false);
        toy.runUntil(2.0);
        EXPECT_FALSE(recorder.mIsRunning) << "and let go when it is pulled out";
    }
}

TEST(MainScreen, PoppingBothCharactersEmptiesTheSceneUntilOneComesBackAfterThreeSeconds) {
    // Seeded so the two newborns land apart: a tap on one must not hit the other.
    testenv::SeededRandom seeded(2);
    HeadlessToy toy({phrases().one});
    toy.runUntil(1.5); // the newborns have arrived
    MumbletViewController& screen = toy.screen();
    const auto first = screen.arrBacteria()[0], second = screen.arrBacteria()[1];
    toy.tap(*first);
    toy.runUntil(1.7);
    toy.tap(*second);
    toy.runUntil(1.9);
    EXPECT_TRUE(first->wasPoped() && second->wasPoped());
    EXPECT_EQ(screen.bacteriaCount(), 0) << "popping characters no longer count";

    double emptySince = 0;
    toy.every(0.05, 1.9, 10.0, [&](double) {
        if (emptySince == 0 && screen.areBacteriasExtincted()) emptySince = toy.now();
    });
    toy.runUntil(4.0);
    ASSERT_GT(emptySince, 0) << "both pops ended";
    EXPECT_NEAR(screen.lastBacteriaExtinction(), emptySince + toy.start(), 0.051) << "probed every 0.05 s";
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(screen.audioController()->recorder().mSoundProcessing->VoicesCount(), 0);
    EXPECT_FALSE(screen.audioController()->recorder().mIsRunning) << "nobody listens";

    toy.runUntil(emptySince + 3.0);
    EXPECT_TRUE(screen.areBacteriasExtincted()) << "not before 3 s";
    toy.runUntil(emptySince + 3.15);
    ASSERT_EQ(screen.arrBacteria().size(), 1u);
    const auto newcomer = screen.arrBacteria()[0];
    EXPECT_EQ(newcomer->tag(), 2);
    EXPECT_EQ(newcomer->layerIndex(), 1);
    EXPECT_EQ(newcomer->superview(), screen.myAnimatedView().get());
    EXPECT_EQ(newcomer->currentAnimation(), newcomer->animMultiply()) << "it enters as a newborn";
    EXPECT_EQ(screen.audioController()->recorder().mSoundProcessing->VoicesCount(), 1);
    EXPECT_TRUE(screen.audioController()->recorder().mIsRunning) << "listening again";
    toy.runUntil(emptySince + 6.0);
    EXPECT_EQ(screen.arrBacteria().size(), 1u) << "exactly one";
}

TEST(MainScreen, APopWhileTheCharactersListenTurnsTheMicrophoneOffForTwoSeconds) {
    for (const bool pausedMeanwhile : {false, true}) {
        SCOPED_TRACE(pausedMeanwhile ? "paused meanwhile" : "left alone");
        HeadlessToy toy({phrases().one});
        MumbletViewController& screen = toy.screen();
        const AQRecorder& recorder = screen.audioController()->recorder();
        toy.runUntil(1.5); // the phrase began at 1.0 s
        ASSERT_EQ(screen.currAnimation(), screen.listeningAnim()) << "the characters listen";
        std::shared_ptr<BacteriaAnimView> listener;
        for (const auto& c : screen.arrBacteria())
            if (c->currentAnimation() == c->listenAnimation()) listener = c;
        ASSERT_TRUE(listener) << "a character plays its listen animation";
        toy.tap(*listener);
        ASSERT_TRUE(listener->wasPoped());
        EXPECT_EQ(screen.currAnimation(), nullptr);
        EXPECT_FALSE(recorder.mIsRunning);
        toy.runUntil(2.0);
        if (pausedMeanwhile) screen.pauseAnimations();
        toy.runUntil(3.45);
        EXPECT_FALSE(recorder.mIsRunning);
        toy.runUntil(3.55);
        EXPECT_EQ(bool(recorder.mIsRunning), !pausedMeanwhile) << "back 2.0 s after the pop unless paused";
        bool repeated = false;
        toy.every(0.1, 3.8, 7.0,
                  [&](double) { repeated |= screen.currAnimation() == screen.talkAnimation(); });
        toy.runUntil(7.0);
        EXPECT_FALSE(repeated) << "the interrupted phrase is not repeated";
    }
}

// A microphone whose queue refuses its buffers back stops with its error line instead of
// listening on with none, and the screen turns it on again 2.0 s after its poll saw it
// off; the characters then hear and repeat. The device refuses one buffer at a time while
// the microphone runs, three in all: enough to starve a queue of three buffers.
TEST(MainScreen, AMicrophoneWhoseBuffersAreRefusedStopsAndListensAgain) {
    HeadlessToy toy({phrases().two});
    MumbletViewController& screen = toy.screen();
    const AQRecorder& recorder = screen.audioController()->recorder();
    testing::internal::CaptureStderr();
    toy.every(0.3, 0.3, 0.9, [&](double) {
        if (recorder.mIsRunning) toy.sound().failNextEnqueues(plat::AudioDirection::Input, 1);
    });
    double stoppedAt = -1, restartedAt = -1;
    bool repeated = false;
    toy.every(0.05, 0.05, 16.0, [&](double t) {
        if (stoppedAt < 0 && !recorder.mIsRunning) stoppedAt = t;
        if (stoppedAt > 0 && restartedAt < 0 && recorder.mIsRunning) restartedAt = t;
        repeated |= restartedAt > 0 && screen.currAnimation() == screen.talkAnimation();
    });
    toy.runUntil(16.0);
    const std::string printed = testing::internal::GetCapturedStderr();

    ASSERT_GT(stoppedAt, 0) << "the microphone stops";
    EXPECT_LE(stoppedAt, 0.45) << "at the first refused buffer";
    EXPECT_NE(printed.find("Error: AudioQueueEnqueueBuffer failed ('!dev')\n"), std::string::npos) << printed;
    ASSERT_GT(restartedAt, 0) << "and comes back";
    EXPECT_GE(restartedAt, stoppedAt + 2.0);
    EXPECT_LE(restartedAt, stoppedAt + 2.2);
    EXPECT_TRUE(repeated) << "the characters hear again and repeat";
}

// Where the characters start, how they move and which idle looks they play all come from
// the random source, and the sound from the virtual device on the same clock: two launches
// that hear the same phrase show and play the same, however busy the machine.
TEST(MainScreen, TwoLaunchesHearingThePhraseShowAndPlayTheSame) {
    struct Run {
        std::vector<plat::Rect> frames; // every character's, every 0.1 s
        std::vector<std::string> statuses;
        Samples speaker;
    };
    auto run = [] {
        Run seen;
        HeadlessToy toy({phrases().one});
        toy.every(0.1, 0.1, 7.0, [&](double) {
            for (const auto& c : toy.screen().arrBacteria())
                seen.frames.push_back(c->frame());
            seen.statuses.push_back(toy.status());
        });
        toy.runUntil(7.0);
        seen.speaker = toy.speaker();
        return seen;
    };
    const Run first = run(), second = run();
    EXPECT_TRUE(first.frames == second.frames) << "the characters moved differently";
    EXPECT_EQ(first.statuses, second.statuses);
    EXPECT_TRUE(first.speaker == second.speaker) << "the speaker played differently";
    EXPECT_GT(loudSpan(first.speaker).seconds(), 1.0) << "the phrase was repeated";
}

TEST(MainScreen, ASplitAddsACharacterFlyingAwayFromItsParent) {
    HeadlessToy toy({phrases().one});
    toy.runUntil(1.5);
    MumbletViewController& screen = toy.screen();
    const auto parent = screen.arrBacteria()[0];
    screen.addNewBacteria(parent.get());
    ASSERT_EQ(screen.arrBacteria().size(), 3u);
    const auto child = screen.arrBacteria()[2];
    EXPECT_EQ(child->frame(), parent->frame());
    EXPECT_EQ(child->speed().x, -parent->speed().x);
    EXPECT_EQ(child->speed().y, -parent->speed().y);
    for (float v : {child->speed().x, child->speed().y}) {
        EXPECT_GE(std::abs(v), 2.4f);
        EXPECT_LT(std::abs(v), 4.0f);
    }
    EXPECT_EQ(child->layerIndex(), 3);
    EXPECT_EQ(screen.myAnimatedView()->subviews().back(), child) << "the newest in front";
    EXPECT_EQ(screen.audioController()->recorder().mSoundProcessing->VoicesCount(), 3);
    EXPECT_EQ(screen.bacteriaCount(), 3);
    EXPECT_TRUE(screen.audioController()->recorder().mIsRunning);
    toy.runUntil(2.5);
    EXPECT_NE(child->frame(), parent->frame()) << "they moved apart";
}

TEST(MainScreen, AfterAViewUnloadTheSameCharactersComeBackWithoutASecondAlert) {
    HeadlessToy toy({});
    toy.runUntil(1.0);
    MumbletViewController& screen = toy.screen();
    const auto characters = screen.arrBacteria();
    const auto oldScene = screen.myAnimatedView();
    ASSERT_EQ(alertsIn(toy.window()).size(), 1u);

    screen.unloadView();
    EXPECT_FALSE(screen.isViewLoaded());
    EXPECT_FALSE(screen.myAnimatedView());
    for (const auto& c : characters)
        EXPECT_EQ(c->superview(), nullptr) << "let go of the old scene";

    // Shown again, the view loads again.
    toy.window().setRootViewController(nullptr);
    toy.window().setRootViewController(
        std::dynamic_pointer_cast<plat::ViewController>(screen.shared_from_this()));
    ASSERT_TRUE(screen.myAnimatedView());
    EXPECT_NE(screen.myAnimatedView(), oldScene);
    EXPECT_EQ(screen.arrBacteria(), characters);
    for (const auto& c : characters)
        EXPECT_EQ(c->superview(), screen.myAnimatedView().get());
    EXPECT_EQ(alertsIn(toy.window()).size(), 1u) << "only the first build's alert";
    EXPECT_FALSE(screen.animationsPaused());

    const plat::Rect before = characters[0]->frame();
    toy.runUntil(2.5);
    EXPECT_NE(characters[0]->frame(), before) << "the motion step runs again";
}

TEST(MainScreen, ResigningActivePausesAndBecomingActiveResumesOnlyWhatRanBefore) {
    HeadlessToy toy({phrases().one});
    toy.runUntil(0.5);
    MumbletViewController& screen = toy.screen();
    const AQRecorder& recorder = screen.audioController()->recorder();

    HeadlessToy::app().resignActive();
    EXPECT_TRUE(screen.animationsPaused());
    EXPECT_TRUE(screen.didAppResignActive());
    EXPECT_FALSE(recorder.mIsRunning);
    for (const auto& c : screen.arrBacteria())
        EXPECT_TRUE(c->isHidden() && c->animationsPaused());
    const plat::Rect still = screen.arrBacteria()[0]->frame();
    screen.resumeAnimations(); // an ad closing meanwhile does not wake the screen
    EXPECT_TRUE(screen.animationsPaused());
    toy.runUntil(1.0);
    EXPECT_EQ(screen.arrBacteria()[0]->frame(), still) << "nothing moves while paused";

    HeadlessToy::app().becomeActive();
    EXPECT_FALSE(screen.animationsPaused());
    EXPECT_TRUE(recorder.mIsRunning);
    for (const auto& c : screen.arrBacteria())
        EXPECT_FALSE(c->isHidden() || c->animationsPaused());

    // Paused for its own reasons (a sheet, a dialog), the screen stays paused.
    screen.pauseAnimations();
    HeadlessToy::app().resignActive();
    HeadlessToy::app().becomeActive();
    EXPECT_TRUE(screen.animationsPaused());
    EXPECT_FALSE(recorder.mIsRunning);
    toy.runUntil(3.0);
    EXPECT_EQ(toy.outputStarts().size(), 0u) << "the phrase was not heard while paused";
}

// An operation of an earlier run in the process that never ended leaves no spinner behind.
TEST(MainScreen, TheLaunchStartsTheNetworkActivityCountAtZero) {
    NetworkActivityIndicator::on();
    HeadlessToy toy({phrases().one});
    toy.runUntil(0.1);
    EXPECT_EQ(NetworkActivityIndicator::networkActivityIndicatorCounter(), 0);
    EXPECT_FALSE(HeadlessToy::app().isNetworkActivityIndicatorVisible());
}

TEST(MainScreen, TheLaunchStartsTheAnalyticsSessionWithTheAccountAndKeyOfTheSettings) {
    const std::string events = testenv::makeScratchDir("analytics") + "/events.jsonl";
    const std::map<std::string, std::string> settings = {
        {"JIBBERLOO_ANALYTICS_ACCOUNT", "jibberloo-test"},
        {"JIBBERLOO_ANALYTICS_KEY", "0123456789abcdef0123456789abcdef"},
        {"JIBBERLOO_ANALYTICS_FILE", events},
    };
    for (const auto& [name, value] : settings)
        setenv(name.c_str(), value.c_str(), 1);
    {
        HeadlessToy toy({phrases().one});
        EXPECT_EQ(plat::Analytics::shared().backend(), plat::Analytics::Backend::JsonLinesFile)
            << plat::Analytics::shared().unavailableReason();
        plat::Analytics::shared().logEvent("ProbeEvent");
    }
    for (const auto& [name, value] : settings)
        unsetenv(name.c_str());
    std::ifstream file(events);
    const std::string logged((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("\"ProbeEvent\""), std::string::npos) << logged;
    EXPECT_EQ(logged.find("0123456789abcdef"), std::string::npos) << "the key is never written";
}

TEST(MainScreen, TheApplicationsEventsEndATakePauseAndResumeAndDropTheFrameCache) {
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    const AQRecorder& recorder = screen.audioController()->recorder();
    AnimRecording& take = AnimRecording::sharedRecording();
    toy.runUntil(1.5);

    // A memory warning lets go of every cached frame: the next look-up decodes again.
    const std::string frame = *screen.arrBacteria()[0]->talkAnimation()->getImageAtIndex(0);
    const plat::ImageRef cached = FrameImageCache::loadCachedImageWithPath(frame);
    ASSERT_TRUE(cached);
    EXPECT_EQ(FrameImageCache::loadCachedImageWithPath(frame), cached);
    ASSERT_GT(FrameImageCache::sharedCache()->count(), 1u) << "the newborns' frames too";
    HeadlessToy::app().receiveMemoryWarning();
    EXPECT_EQ(FrameImageCache::sharedCache()->count(), 0u);
    const plat::ImageRef decoded = FrameImageCache::loadCachedImageWithPath(frame);
    ASSERT_TRUE(decoded);
    EXPECT_NE(decoded, cached);

    // Resigning active while a take records ends the take without the share sheet and
    // pauses the screen; becoming active resumes it, the take still over.
    take.startRecording();
    toy.runUntil(2.5);
    ASSERT_TRUE(take.isRecording());
    HeadlessToy::app().resignActive();
    EXPECT_FALSE(take.isRecording());
    EXPECT_TRUE(screen.animationsPaused());
    EXPECT_FALSE(recorder.mIsRunning);
    EXPECT_EQ(screen.modalViewController(), nullptr) << "no share sheet";
    toy.runUntil(3.0);
    HeadlessToy::app().becomeActive();
    EXPECT_FALSE(screen.animationsPaused());
    EXPECT_TRUE(recorder.mIsRunning);
    EXPECT_FALSE(take.isRecording());
    toy.runUntil(3.5);

    // Terminating pauses the screen.
    HeadlessToy::app().terminate();
    EXPECT_TRUE(screen.animationsPaused());
    EXPECT_FALSE(recorder.mIsRunning);
    for (const auto& c : screen.arrBacteria())
        EXPECT_TRUE(c->isHidden() && c->animationsPaused());
}

} // namespace

// Group animations handed in from outside take over the cycle: the listen animation replaced
// while the characters listen, the talk animation before the phrase and again while it
// repeats. The speech processor's levels follow the new talk animation.
TEST(MainScreen, ReplacedGroupAnimationsCarryOnTheListenThenRepeatCycle) {
    HeadlessToy toy({phrases().one});
    MumbletViewController& screen = toy.screen();
    const BacteriaArray characters(&screen.arrBacteria());
    const std::shared_ptr<SoundAnimation> firstTalk = screen.talkAnimation();
    const auto talk = BacteriaTalkAnimation::createWithBacteriaArray(characters);
    const auto lastTalk = BacteriaTalkAnimation::createWithBacteriaArray(characters);
    const auto listen = BacteriaListenAnimation::createWithBacteriaArray(characters);
    toy.runUntil(0.5);
    screen.setTalkAnimation(talk);
    screen.setTalkAnimation(nullptr);
    EXPECT_EQ(screen.talkAnimation(), talk);
    EXPECT_EQ(screen.audioController()->recorder().mSoundProcessing->mAnimationTarget.load(), talk.get());

    toy.runUntil(1.5); // the phrase began at 1.0 s
    const std::shared_ptr<SoundAnimation> firstListen = screen.listeningAnim();
    ASSERT_EQ(screen.currAnimation(), firstListen) << "the characters listen";
    screen.setListeningAnim(listen);
    for (const auto& c : screen.arrBacteria())
        EXPECT_TRUE(c->listenAnimation()->animationPaused()) << "the group's pause reaches every character";
    EXPECT_EQ(screen.currAnimation(), listen);

    bool firstTalked = false, talked = false, swapped = false;
    toy.every(0.05, 1.55, 7.0, [&](double) {
        firstTalked |= screen.currAnimation() == firstTalk;
        if (swapped || screen.currAnimation() != talk) return;
        talked = swapped = true;
        screen.setTalkAnimation(lastTalk);
        for (const auto& c : screen.arrBacteria())
            EXPECT_TRUE(c->talkAnimation()->animationPaused());
        EXPECT_EQ(screen.currAnimation(), lastTalk);
    });
    toy.runUntil(7.0);
    EXPECT_TRUE(talked) << "the talk animation handed in repeated the phrase";
    EXPECT_FALSE(firstTalked);
    EXPECT_GT(loudSpan(toy.speaker(), long(1.5 * kRate)).seconds(), 1.0) << "the phrase was repeated";
}
