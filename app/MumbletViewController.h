// The main screen: the scene with its population of characters over the background, the
// controls, and the driver of the listen-then-repeat cycle. It owns the audio controller,
// the characters and the screen-level animations, reacts to the application's state and
// moves the characters every 0.1 s.
//
// The listening cycle never waits for the audio threads: every 0.1 s the screen reads the
// recorder's, speech processor's and player's flags and writes the requests back (clear
// the processing buffer, mute the input). The screen's own work runs on the main thread;
// only playbackQueueStarted arrives on the output queue's thread.
#pragma once

#include "animation/BacteriaAnimView.h"
#include "animation/BacteriaListenAnimation.h"
#include "animation/BacteriaTalkAnimation.h"
#include "animation/TouchS.h"
#include "audio/SpeakHereController.h"
#include "online/AboutView/AboutViewControllerIpad.h"
#include "online/AboutView/QuorvelAboutViewController.h"
#include "online/ads/AdViewController.h"
#include "online/grid/AppsGridController.h"
#include "online/grid/AppsGridNews.h"
#include "online/news/QuorvelNews.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Random.h"
#include "platform/ui/Accelerometer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "sharing/ShareMainView.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class BacteriaPillView;
class NeedleView;
class RecordingAnimation;

class MumbletViewController : public plat::ViewController,
                              public SpeakHereControllerDelegate,
                              public BacteriaAnimViewDelegate,
                              public SoundAnimationDelegate,
                              public plat::AccelerometerDelegate,
                              public plat::ActionSheetDelegate,
                              public plat::AlertViewDelegate,
                              public QuorvelAboutViewControllerDelegate,
                              public AboutViewControllerIpadDelegate,
                              public AdViewControllerDelegate,
                              public AppsGridNewsDelegate,
                              public AppsGridControllerDelegate,
                              public QuorvelNewsDelegate,
                              public ShareMainViewDelegate {
  public:
    static constexpr const char* kPhoneInterface = "JibberlooViewController";
    static constexpr const char* kTabletInterface = "JibberlooIpadViewController";
    static constexpr const char* kNoMicrophoneMessage = "Plug in your microphone...";

    static constexpr double kPollInterval = 0.1;             // listening and playback polls
    static constexpr double kRestartAfterInterruption = 2.0; // microphone back after a pop or meal
    static constexpr double kListeningResumeDelay = 0.3;
    static constexpr double kMotionStep = 0.1;
    static constexpr double kRespawnDelay = 3.0; // an empty scene gets a character after this
    static constexpr double kPillLifetime = 10.0;
    static constexpr double kNeedleFrenzyDelay = 2.3; // the needle's start to the crazy animations
    static constexpr int32_t kPillTag = -1, kNeedleTag = -2;
    static constexpr int32_t kPillLayer = 999, kNeedleLayer = 1000; // in front of every character

    // The take.
    static constexpr double kTakeTimerPeriod = 0.5;
    static constexpr double kTakeLimit = 45.0; // on the take's clock, listening not counted
    static constexpr double kCountDownStart = 35.0;
    static constexpr double kCloseDelay = 0.1;        // after the sheet's "Close"
    static constexpr double kSheetReshowDelay = 0.01; // after an outside tap or the alert
    static constexpr double kOutsideTapGrace = 1.0;   // tablet: taps this soon only bring the sheet back
    static constexpr int32_t kNoInternetAlertTag = 33;
    // Share types for the sharing screen.
    static constexpr int32_t kShareYouTube = 1, kShareFacebook = 2, kShareMail = 3, kSharePhotos = 4;

    // `nibName`: kPhoneInterface or kTabletInterface.
    explicit MumbletViewController(std::string nibName);
    ~MumbletViewController() override;

    // ---- Helpers for the whole program ----
    // `relative` (folders allowed) inside the documents folder. Creates and checks nothing.
    static std::string documentsPath(const std::string& relative);
    // `resource` inside the application bundle. Checks nothing.
    static std::string bundlePath(const std::string& resource);
    // The bundle's AboutBacteria.txt as UTF-8 text; nothing when it is missing, unreadable
    // or not valid UTF-8.
    static std::optional<std::string> getAboutText();
    // True with the tablet layout.
    static bool isTablet();

    // ---- Lifecycle ----
    void bindInterface(plat::InterfaceBindings& bindings) override;
    void viewDidLoad() override;
    // Releases the screen's views; the characters, animations and audio stay for the next load.
    void viewDidUnload() override;
    void didReceiveMemoryWarning() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) const override;

    // ---- Building and layout ----
    // The first two characters and the group talk and listen animations, once.
    void loadAnimations();
    // Builds the screen once per loaded view. Throws when the background image cannot be read.
    void initViews();
    void positionRecordAndAboutButton();
    void showGridButton();
    void toggleAllControls(bool show);
    void toggleControls(bool show);
    // The record button's image (and an empty countdown). `animated` pulses the button's
    // alpha instead of showing it at once; nothing asks for that.
    void setRecButtonImage(const std::string& name, bool animated = false);

    // ---- Pause and resume ----
    void pauseAnimations(bool deactivateSession);
    void pauseAnimations() { pauseAnimations(true); }
    void resumeAnimations() override;
    void setBacteriaAnimationsActive(bool active);

    // ---- Application state ----
    void processNotificationResignActive();
    void processNotificationBecameActive();
    void processNotificationWillTerminate();
    // A running take ends without the share sheet; otherwise the screen pauses.
    void pauseForFullScreenAdDisplay() override;
    plat::ViewController* getMainViewController() override { return this; }

    // The banner ads: a new mediator and container at every screen build (with the grid's
    // provider list, or nothing for the mediator's own), removed with the controller.
    void initAds();
    void initAdsWithProviders(std::optional<AdViewController::ProviderList> providers);
    void removeAds();
    // Hands the grid feed's newest provider list to the mediator, used from its next cycle.
    void refreshAdProvidersFromGrid() { refreshAdProvidersFromGrid(adProvidersFromGrid()); }
    void refreshAdProvidersFromGrid(std::optional<AdViewController::ProviderList> providers);
    // The grid feed's "adProviderPriority" entries that are text; nothing before a feed was
    // read or when the entry is no list.
    static std::optional<AdViewController::ProviderList> adProvidersFromGrid();
    void showAds(bool show);
    AdViewController* adController() const { return adController_.get(); }
    const std::shared_ptr<plat::View>& adParentView() const { return adParentView_; }

    // ---- The take: record button, replay, share sheet ----
    // The record button: ends a replay, else ends a take (with the sheet), else starts one.
    void toggleRecording();
    void recordAndConvertAnimationToVideo() { toggleRecording(); }
    void startAnimationRecording();
    void stopAnimationRecording() { stopAnimationRecording(true); }
    // Ends a running take: the screen pauses, the characters' pending answer is written in,
    // the frame list is built; then the sheet when `showSheet`.
    void stopAnimationRecording(bool showSheet, bool deactivateSession = true);
    // The 0.5 s take timer: blink, countdown from 35 s, the stop at 45 s.
    void animationRecordingLoop();
    void animateRecButtonImage();
    // A take stopped while the characters listen or repeat ends with their whole answer.
    void processBufferedAnimationRecording(const std::shared_ptr<SoundAnimation>& animation);

    void startAnimationReplay();
    void stopAnimationReplay();
    void animationDidFinish(SoundAnimation& animation) override;

    void showActionSheet() override;
    // The sharing screen on a tablet closes from its own thread's turn: next turn of the loop.
    void showActionSheetIpadOnMainThread() override;
    void reshowActionSheet();
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int buttonIndex) override;
    // `index` as on the sheet with "Save to Photos"; -1 (a tap outside on a tablet) and
    // unknown indexes are missed clicks.
    void didSelectActionSheetButton(int32_t index);
    void handleMissedActionSheetClick();
    void showNoInternetConnectionDialog();
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int buttonIndex) override;
    // Opens the sharing screen for a share type; the screen is paused.
    void shareVideo(int32_t shareType);
    // The sharing screen closed for good: the controls come back and the characters listen.
    void shareMainViewDidClose() override;
    // The scene's current image, or the resting pose.
    plat::ImageRef getAnimationImage() const override;

    // ---- Listen-then-repeat ----
    // Toggles listening (not while paused, nor without a microphone to turn on).
    void record();
    void checkIfDoneRecording();
    void checkIfDonePlaying();
    void startRecordingLoop();
    void cancelRecordingLoop();
    bool playListenAnimation();
    bool playTalkAnimation();
    void playAnimation(const std::shared_ptr<SoundAnimation>& animation);
    // Whether a screen-level animation may start now; refusing the group animations while
    // an animation with sounds plays also drops the utterance heard meanwhile.
    bool canPlayAnimation(const std::shared_ptr<SoundAnimation>& animation);
    void checkForListeningAnimationInteruption(const SoundAnimation* animation);
    void startRecordingAfterInt();
    void stopAudioRecording();
    void startAudioRecording();
    void signalClearSoundProcessingBuffer();
    void setShouldListenFlag(bool listen);
    void stopListening(bool stop) { setShouldListenFlag(!stop); }
    void resumeListeningFlag();
    void stopPlayingAudio();
    void play();
    void resetIdleTimer();
    void updateStatus();

    void pauseAndResetCurrentAnimation() override;
    void audioInputChanged(SpeakHereController& controller) override;
    bool answersAnimationPlaySound() const override { return true; }
    void animationPlaySound(const std::string& path) override;

    // ---- Population ----
    // The 0.1 s motion step.
    void updateBacteriaPositions();
    void addNewBacteria(BacteriaAnimView* parent) override;
    void removeBacteria(BacteriaAnimView* character) override;
    void addBacteriaViewToAnimationView(const std::shared_ptr<BacteriaAnimView>& character);
    // The lowest recording layer from 1 up that no character uses.
    int32_t getNewLayerIndex() const;
    // Characters not popped, plus those eating or splitting (they count twice).
    int32_t bacteriaCount() const;
    bool areBacteriasExtincted() const { return arrBacteria_.empty(); }
    // One chorus voice per character view.
    void updateBacteriaVoicesCount();
    // The pill in front of the characters and the needle in front of everything.
    void updateSubviewOrder();
    // A random speed: each component 2.4 to 4.0 points per step, with a random sign.
    static FloatPoint rndVector();

    // The donut is offered while the population counts fewer than this.
    static constexpr int32_t maxAvailableBacterias() { return 6; }
    // A take records while a character listens: the scene stands still.
    bool isRecordingAndListeningInProgress() const;
    void cancelBacteriaListeningWhileRecording() { pauseAndResetCurrentAnimation(); }

    void accelerometer(plat::Accelerometer& accelerometer, const plat::Acceleration& acceleration) override;

    // ---- Toys (the toy buttons' actions) ----
    // One character eats, and later splits in two.
    void touchBacteriaDonut();
    void enableBacteriaMultiplyButton(bool enabled);
    // A bouncing pill that pops what it touches, for 10 s.
    void touchBacteriaPill();
    // The needle, and 2.3 s later every character goes crazy.
    void touchBacteriaNeedle();
    void playBacteriaCrazyAnimation();
    void removePill();
    void removeNeedle();

    // ---- Touches on the screen itself (characters handle their own) ----
    void touchesBegan(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesEnded(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesCancelled(const plat::TouchSet& touches, const plat::Event& event) override;
    // 0.2 s after a touch-down: the fingers that have not moved are taps.
    void checkIfHitTouch();
    // The live record that follows `touch`, or none.
    TouchS* getTouchByUITouch(const plat::Touch* touch) const;
    void doTouchesCleanup();
    void processTouch(const plat::Touch* touch);
    // A tap on the scene: nothing answers it on this screen.
    void processTouchWithPoint(plat::Point point) { (void)point; }

    // ---- About pages (the about button's action and the pages' delegates) ----
    void showAbout();
    void showQuorvelAbout();
    void closeQuorvelAbout() override;
    void closeAbout() override;
    // Opens the maker's web site (the setting "maker.web_site") in the desktop's browser.
    void openAboutUrl();
    // Drops a grid that the grid button asked for and that has not opened yet.
    void cancelPendingGridAnimation();
    const std::shared_ptr<QuorvelAboutViewController>& quorvelAboutViewController() const {
        return quorvelAboutViewController_;
    }

    // ---- Offered to the interface files and to other screens; the screen itself calls none ----
    void showControls() { toggleControls(true); }
    void hideControls() { toggleControls(false); }
    void clearSoundProcesingBuffer() { signalClearSoundProcessingBuffer(); }
    // Passed to the speech processor once the audio controller exists.
    void setSoundMode(int32_t mode);
    // The speech processor has heard the start of an utterance.
    bool didDetectTalk() const;
    bool animationIsAudioPlaying() const;
    // False without an audio controller or while the player loops a section of its file.
    bool animationIsAudioFinishingStage() const;
    // Squared distance of the two touches' locations in the controller's view.
    float touchDistanceSquared(const plat::Touch& touch, const plat::Touch& other);
    static float pointDistanceSquared(plat::Point a, plat::Point b);
    // The touch lies within the view's frame (in the view's superview), edges included.
    static bool isTouchInView(const plat::View& view, const plat::Touch& touch);
    // 3 x size swaps of two positions drawn at random; a pair of equal positions is skipped.
    template <class T> static void permutateArray(std::vector<T>& array);
    // The early models whose processor is slow (codes of UIDeviceHardware::platformString).
    static bool isDeviceSlow(int32_t modelCode);
    static int32_t getDeviceType();
    // Dismisses a controller this screen presented; with none there is nothing to remove.
    void closeDeleteVideoView(const std::shared_ptr<plat::ViewController>& controller);
    // A 0.5 s flip from the left of `button` to the bundle image `imageName`.
    void animatedButtonFlipFromFile(const std::string& imageName, plat::Button& button,
                                    const std::string& animationId);
    // Interface-file actions for a head and a stomach the characters do not have.
    void touchHead() {}
    void touchStomach() {}
    // Offered, and empty: nothing in the program has work for them.
    void encodeAnimationRecording() {}
    void convertCompressedSoundsToWAVE() {}
    void updateGlassVisible() {}
    // Replace the group talk or listen animation; a replaced current one is paused and the
    // new one becomes current. The replaced one lives on with the controller, because the
    // audio threads may still hold it. Nothing (a null animation) is refused.
    void setTalkAnimation(std::shared_ptr<BacteriaTalkAnimation> animation);
    void setListeningAnim(std::shared_ptr<BacteriaListenAnimation> animation);

    // ---- The grid of the maker's applications and the news dialog ----
    static constexpr double kShowGridDelay = 0.2;
    // The grid button's action: the grid 0.2 s later, unless a modal screen shows or a take records.
    void showGrid();
    // The grid screen when it holds at least two applications (else the screen is built).
    void showAppsGrid();
    void appGridDidClose() override;
    // The grid button's image has arrived: the button shows it and the ads get the grid's providers.
    void gridIconIsAvailable() override;
    // The grid button shows the grid data's button image; hidden while there is none.
    void setGridButton();
    void QuorvelNewsNewSplashScreenReady() override;
    void QuorvelNewsDidClose() override;
    // Arrives on the main thread; nothing to do.
    void QuorvelNewsUpdate(const std::optional<plat::PropertyValue>& news) override;
    const std::shared_ptr<plat::Button>& btnGrid() const { return btnGrid_; }

    // ---- State, for the application delegate and tests ----
    const BacteriaAnimView::Population& arrBacteria() const { return arrBacteria_; }
    SpeakHereController* audioController() const { return audioController_.get(); }
    const std::shared_ptr<BacteriaTalkAnimation>& talkAnimation() const { return talkAnimation_; }
    const std::shared_ptr<BacteriaListenAnimation>& listeningAnim() const { return listeningAnim_; }
    const std::shared_ptr<SoundAnimation>& currAnimation() const { return currAnimation_; }
    const std::shared_ptr<plat::ImageView>& myAnimatedView() const { return myAnimatedView_; }
    const std::string& backgroundImagePath() const { return backgroundImagePath_; }
    const std::shared_ptr<plat::Label>& lblStatus() const { return lblStatus_; }
    bool animationsPaused() const { return animationsPaused_; }
    bool animationsPausedBeforeSleep() const { return animationsPausedBeforeSleep_; }
    bool didAppResignActive() const { return didAppResignActive_; }
    bool shouldListenFlag() const { return shouldListenFlag_; }
    double lastBacteriaExtinction() const { return lastBacteriaExtinction_; }
    FloatPoint currentAcceleration() const { return currentAcceleration_; }
    const std::shared_ptr<BacteriaPillView>& pillView() const { return pillView_; }
    const std::shared_ptr<NeedleView>& needleView() const { return needleView_; }
    const std::shared_ptr<plat::Button>& btnBacteriaDonut() const { return btnBacteriaDonut_; }
    const std::shared_ptr<plat::Button>& btnBacteriaPill() const { return btnBacteriaPill_; }
    const std::shared_ptr<plat::Button>& btnBacteriaNeedle() const { return btnBacteriaNeedle_; }
    const std::vector<std::shared_ptr<TouchS>>& touchesArray() const { return touchesArray_; }
    const std::shared_ptr<plat::Button>& recordVideoButton() const { return recordVideoButton_; }
    const std::shared_ptr<plat::Label>& countDownLabel() const { return countDownLabel_; }
    const std::shared_ptr<RecordingAnimation>& recAnimation() const { return recAnimation_; }
    int32_t recButtonAnimImageIndex() const { return recButtonAnimImageIndex_; }
    bool isAnimationsReplayInProgress() const { return isAnimationsReplayInProgress_; }
    bool isTakeTimerRunning() const { return recTimer_ != nullptr; }
    int32_t actionSheetOutsideClicks() const { return actionSheetOutsideClicks_; }
    // The share sheet on screen, if any.
    std::shared_ptr<plat::ActionSheet> actionSheet() const { return actionSheet_.lock(); }
    // The share type last asked of shareVideo (0: none yet).
    int32_t shareType() const { return shareType_; }

  private:
    void setCurrAnimation(std::shared_ptr<SoundAnimation> animation);
    // False when `animation` is null or already in `slot`.
    template <class Animation>
    bool replaceGroupAnimation(std::shared_ptr<Animation>& slot, std::shared_ptr<Animation> animation);
    void playbackQueueStarted(const plat::Notification& notification);
    bool microphoneRuns() const;
    void schedule(const char* action, double delay, void (MumbletViewController::*call)());
    void cancel(const char* action);
    void observeApplicationState();
    void releaseViews();
    bool hasInternetReachability() const;

    // Scene and population.
    std::shared_ptr<plat::ImageView> myAnimatedView_;
    std::string backgroundImagePath_;
    BacteriaAnimView::Population arrBacteria_;
    int32_t bacteriaId_ = 0;
    std::shared_ptr<BacteriaPillView> pillView_; // the toys, one of each at a time
    std::shared_ptr<NeedleView> needleView_;
    double lastBacteriaExtinction_ = 0.0;
    FloatPoint currentAcceleration_;
    std::shared_ptr<plat::Timer> positionTimer_;

    // Banner ads.
    std::shared_ptr<AdViewController> adController_;
    std::shared_ptr<plat::View> adParentView_;

    // Screen-level animations.
    std::shared_ptr<BacteriaTalkAnimation> talkAnimation_;
    std::shared_ptr<BacteriaListenAnimation> listeningAnim_;
    std::shared_ptr<SoundAnimation> currAnimation_;
    // currAnimation_ as the output queue's thread reads it; the animations it can point
    // to live as long as the controller.
    std::atomic<SoundAnimation*> currAnimationForAudio_{nullptr};
    bool animationsLoaded_ = false;

    // Services.
    std::unique_ptr<SpeakHereController> audioController_;

    // Controls (outlets of the interface file, or made here).
    std::shared_ptr<plat::Button> recordVideoButton_;
    std::shared_ptr<plat::Label> countDownLabel_;
    std::vector<std::string> recButtonAnimImages_;
    std::shared_ptr<plat::Button> btnBacteriaDonut_;
    std::shared_ptr<plat::Button> btnBacteriaPill_;
    std::shared_ptr<plat::Button> btnBacteriaNeedle_;
    std::shared_ptr<plat::Button> btnGrid_;
    std::shared_ptr<plat::Button> aboutButton_;
    std::shared_ptr<plat::Label> lblStatus_;
    std::shared_ptr<plat::ImageView> backgroundImage_;
    bool basicControlsHidden_ = false;

    // The take.
    std::shared_ptr<RecordingAnimation> recAnimation_;
    std::shared_ptr<plat::Timer> recTimer_;
    int32_t recButtonAnimImageIndex_ = -1;
    bool isAnimationsReplayInProgress_ = false;
    int32_t actionSheetOutsideClicks_ = 0;
    double actionSheetLastClickTime_ = 0.0;
    std::weak_ptr<plat::ActionSheet> actionSheet_;
    int32_t shareType_ = 0;
    // About pages: the page shown, and the older tablet screen and phone view when shown.
    std::shared_ptr<QuorvelAboutViewController> quorvelAboutViewController_;
    std::shared_ptr<AboutViewControllerIpad> aboutViewControllerIpad_;
    std::shared_ptr<plat::View> aboutView_;

    // Fingers on the screen itself.
    std::vector<std::shared_ptr<TouchS>> touchesArray_;
    double lastTouchStartTime_ = 0.0;

    // Screen state.
    bool animationsPaused_ = false;
    bool animationsPausedBeforeSleep_ = false;
    bool didAppResignActive_ = false;
    bool shouldListenFlag_ = true;
    bool didViewUnload_ = false;

    // Group animations replaced by setTalkAnimation and setListeningAnim.
    std::vector<std::shared_ptr<SoundAnimation>> retiredAnimations_;

    plat::NotificationCenter::Token playbackStartedToken_;
    std::vector<plat::NotificationCenter::Token> applicationStateTokens_;
};

template <class T> void MumbletViewController::permutateArray(std::vector<T>& array) {
    const size_t count = array.size();
    if (count == 0) return;
    for (size_t k = 0; k < 3 * count; ++k) {
        const size_t i = plat::random32() % count;
        const size_t j = plat::random32() % count;
        if (i != j) std::swap(array[i], array[j]);
    }
}
