// The main screen: the scene with its population of characters over the background, the
// controls, and the listen-then-repeat cycle. The controller is the front that the
// application, the interface files and the other screens talk to: it builds the screen,
// pauses and resumes it, follows the application's state and owns the audio controller.
// Each flow is the job of a small object it owns; the controller's members of that flow
// hand over to that object, whose header says what they do:
//
//   ListenRepeatDriver  the listen-then-repeat cycle, through SpeakHereController
//   ScreenAnimations    the group talk and listen animations, the take's replay, the current one
//   ScenePopulation     the characters, the motion step and the device's tilt
//   SceneToys           the donut, the pill and the needle
//   ScreenTouches       fingers on the screen itself
//   TakeControls        the record button, the take and its replay
//   ShareSheet          the share sheet and the sharing screen it opens
//   AboutPagesHost, GridAndNewsHost, BannerAdsHost   the online services' screens, the ads
//
// The controller itself stays the delegate others are handed: the characters' (and the
// pill's and the needle's), the sharing screen's and, through the application, the news
// client's. Every delayed call of the screen and its flows aims at the controller, so a
// pause cancels them all. Main thread only, but for "playbackQueueStarted", which arrives
// on the output queue's thread.
#pragma once

#include "animation/BacteriaAnimView.h"
#include "animation/BacteriaListenAnimation.h"
#include "animation/BacteriaTalkAnimation.h"
#include "animation/TouchS.h"
#include "app/AboutPagesHost.h"
#include "app/BannerAdsHost.h"
#include "app/GridAndNewsHost.h"
#include "app/ListenRepeatDriver.h"
#include "app/ScenePopulation.h"
#include "app/SceneToys.h"
#include "app/ScreenAnimations.h"
#include "app/ScreenTouches.h"
#include "app/ShareSheet.h"
#include "app/TakeControls.h"
#include "audio/SpeakHereController.h"
#include "online/AboutView/QuorvelAboutViewController.h"
#include "online/ads/AdViewController.h"
#include "online/grid/AppsGridController.h"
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
                              public BacteriaAnimViewDelegate,
                              public ShareMainViewDelegate,
                              public QuorvelNewsDelegate {
  public:
    static constexpr const char* kPhoneInterface = "JibberlooViewController";
    static constexpr const char* kTabletInterface = "JibberlooIpadViewController";
    static constexpr const char* kNoMicrophoneMessage = "Plug in your microphone...";

    // Listen-then-repeat.
    static constexpr double kPollInterval = 0.1;             // listening and playback polls
    static constexpr double kRestartAfterInterruption = 2.0; // microphone back after a pop or meal
    static constexpr double kListeningResumeDelay = 0.3;
    // Population and toys.
    static constexpr double kMotionStep = 0.1;
    static constexpr double kRespawnDelay = 3.0; // an empty scene gets a character after this
    static constexpr double kPillLifetime = 10.0;
    static constexpr double kNeedleFrenzyDelay = 2.3; // the needle's start to the crazy animations
    static constexpr int32_t kPillTag = -1, kNeedleTag = -2;
    static constexpr int32_t kPillLayer = 999, kNeedleLayer = 1000; // in front of every character
    // The take and the share sheet.
    static constexpr double kTakeTimerPeriod = 0.5;
    static constexpr double kTakeLimit = 45.0; // on the take's clock, listening not counted
    static constexpr double kCountDownStart = 35.0;
    static constexpr double kCloseDelay = 0.1;        // after the sheet's "Close"
    static constexpr double kSheetReshowDelay = 0.01; // after an outside tap or the alert
    static constexpr double kOutsideTapGrace = 1.0;   // tablet: taps this soon only bring the sheet back
    static constexpr int32_t kNoInternetAlertTag = 33;
    // Share types for the sharing screen.
    static constexpr int32_t kShareYouTube = 1, kShareFacebook = 2, kShareMail = 3, kSharePhotos = 4;
    // The grid opens this long after its button.
    static constexpr double kShowGridDelay = 0.2;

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

    // ---- Lifecycle, building and layout ----
    void bindInterface(plat::InterfaceBindings& bindings) override;
    void viewDidLoad() override;
    // Releases the screen's views; the characters, animations and audio stay for the next load.
    void viewDidUnload() override;
    void didReceiveMemoryWarning() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) const override;
    // The first two characters and the group talk and listen animations, once.
    void loadAnimations();
    // Builds the screen once per loaded view. Throws when the background image cannot be read.
    void initViews();
    void positionRecordAndAboutButton();
    void showGridButton();
    void toggleAllControls(bool show);
    void toggleControls(bool show);
    void showControls() { toggleControls(true); }
    void hideControls() { toggleControls(false); }

    // ---- Pause and resume, the application's state ----
    void pauseAnimations(bool deactivateSession);
    void pauseAnimations() { pauseAnimations(true); }
    void resumeAnimations();
    // Every character paused and hidden, or shown and idling; popped ones, the pill and the needle go.
    void setBacteriaAnimationsActive(bool active);
    void processNotificationResignActive();
    void processNotificationBecameActive();
    void processNotificationWillTerminate();

    // ---- Listen-then-repeat: ListenRepeatDriver ----
    void record() { listening_->record(); }
    void checkIfDoneRecording() { listening_->checkIfDoneRecording(); }
    void checkIfDonePlaying() { listening_->checkIfDonePlaying(); }
    void startRecordingLoop() { listening_->startRecordingLoop(); }
    void cancelRecordingLoop() { listening_->cancelRecordingLoop(); }
    bool playListenAnimation() { return listening_->playListenAnimation(); }
    bool playTalkAnimation() { return listening_->playTalkAnimation(); }
    void playAnimation(const std::shared_ptr<SoundAnimation>& animation) {
        listening_->playAnimation(animation);
    }
    bool canPlayAnimation(const std::shared_ptr<SoundAnimation>& animation) {
        return listening_->canPlayAnimation(animation);
    }
    void checkForListeningAnimationInteruption(const SoundAnimation* animation) {
        listening_->checkForListeningAnimationInteruption(animation);
    }
    void startRecordingAfterInt() { listening_->startRecordingAfterInt(); }
    void stopAudioRecording() { listening_->stopAudioRecording(); }
    void startAudioRecording() { listening_->startAudioRecording(); }
    void signalClearSoundProcessingBuffer() { listening_->signalClearSoundProcessingBuffer(); }
    void clearSoundProcesingBuffer() { signalClearSoundProcessingBuffer(); }
    void setShouldListenFlag(bool listen) { listening_->setShouldListenFlag(listen); }
    void stopListening(bool stop) { setShouldListenFlag(!stop); }
    void resumeListeningFlag() { listening_->resumeListeningFlag(); }
    void stopPlayingAudio() { listening_->stopPlayingAudio(); }
    void play() { listening_->play(); }
    void resetIdleTimer() { listening_->resetIdleTimer(); }
    void updateStatus() { listening_->updateStatus(); }
    void pauseAndResetCurrentAnimation() override { listening_->pauseAndResetCurrentAnimation(); }
    void audioInputChanged(SpeakHereController& controller) { listening_->audioInputChanged(controller); }
    void animationPlaySound(const std::string& path) { listening_->animationPlaySound(path); }

    // ---- Population: ScenePopulation ----
    void updateBacteriaPositions() { population_->updateBacteriaPositions(); }
    void addNewBacteria(BacteriaAnimView* parent) override { population_->addNewBacteria(parent, this); }
    void removeBacteria(BacteriaAnimView* character) override { population_->removeBacteria(character); }
    void addBacteriaViewToAnimationView(const std::shared_ptr<BacteriaAnimView>& character) {
        population_->addBacteriaViewToAnimationView(character);
    }
    int32_t getNewLayerIndex() const { return population_->getNewLayerIndex(); }
    int32_t bacteriaCount() const { return population_->bacteriaCount(); }
    bool areBacteriasExtincted() const { return population_->areBacteriasExtincted(); }
    void updateBacteriaVoicesCount() { population_->updateBacteriaVoicesCount(); }
    void updateSubviewOrder() { population_->updateSubviewOrder(); }
    static FloatPoint rndVector() { return ScenePopulation::rndVector(); }
    // The donut is offered while the population counts fewer than this.
    static constexpr int32_t maxAvailableBacterias() { return 6; }
    bool isRecordingAndListeningInProgress() const {
        return population_->isRecordingAndListeningInProgress();
    }
    void cancelBacteriaListeningWhileRecording() { pauseAndResetCurrentAnimation(); }
    void accelerometer(plat::Accelerometer& accelerometer, const plat::Acceleration& acceleration) {
        population_->accelerometer(accelerometer, acceleration);
    }

    // ---- Toys, the toy buttons' actions: SceneToys ----
    void touchBacteriaDonut() { toys_->touchBacteriaDonut(); }
    void enableBacteriaMultiplyButton(bool enabled) { toys_->enableBacteriaMultiplyButton(enabled); }
    void touchBacteriaPill() { toys_->touchBacteriaPill(); }
    void touchBacteriaNeedle() { toys_->touchBacteriaNeedle(); }
    void playBacteriaCrazyAnimation() { toys_->playBacteriaCrazyAnimation(); }
    void removePill() { toys_->removePill(); }
    void removeNeedle() { toys_->removeNeedle(); }

    // ---- Touches on the screen itself, characters handle their own: ScreenTouches ----
    void touchesBegan(const plat::TouchSet& touches, const plat::Event&) override {
        touches_->touchesBegan(touches);
    }
    void touchesEnded(const plat::TouchSet& touches, const plat::Event&) override {
        touches_->touchesEnded(touches);
    }
    void touchesCancelled(const plat::TouchSet& touches, const plat::Event&) override {
        touches_->touchesCancelled(touches);
    }
    void checkIfHitTouch() { touches_->checkIfHitTouch(); }
    TouchS* getTouchByUITouch(const plat::Touch* touch) const { return touches_->getTouchByUITouch(touch); }
    void doTouchesCleanup() { touches_->doTouchesCleanup(); }
    void processTouch(const plat::Touch* touch) { touches_->processTouch(touch); }
    // A tap on the scene: nothing answers it on this screen.
    void processTouchWithPoint(plat::Point point) { (void)point; }

    // ---- The take, the record button and the replay: TakeControls ----
    void toggleRecording() { take_->toggleRecording(); }
    void recordAndConvertAnimationToVideo() { toggleRecording(); }
    void startAnimationRecording() { take_->startAnimationRecording(); }
    void stopAnimationRecording() { stopAnimationRecording(true); }
    void stopAnimationRecording(bool showSheet, bool deactivateSession = true) {
        take_->stopAnimationRecording(showSheet, deactivateSession);
    }
    void animationRecordingLoop() { take_->animationRecordingLoop(); }
    void animateRecButtonImage() { take_->animateRecButtonImage(); }
    // `animated` pulses the button's alpha instead of showing it at once; nothing asks for that.
    void setRecButtonImage(const std::string& name, bool animated = false) {
        take_->setRecButtonImage(name, animated);
    }
    void processBufferedAnimationRecording(const std::shared_ptr<SoundAnimation>& animation) {
        take_->processBufferedAnimationRecording(animation);
    }
    void startAnimationReplay() { take_->startAnimationReplay(); }
    void stopAnimationReplay() { take_->stopAnimationReplay(); }
    void animationDidFinish(SoundAnimation& animation) { take_->animationDidFinish(animation); }

    // ---- The share sheet and the sharing screen: ShareSheet ----
    void showActionSheet() override { shareSheet_->showActionSheet(); }
    void showActionSheetIpadOnMainThread() override { shareSheet_->showActionSheetIpadOnMainThread(); }
    void reshowActionSheet() { shareSheet_->reshowActionSheet(); }
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int buttonIndex) {
        shareSheet_->actionSheetClickedButtonAtIndex(sheet, buttonIndex);
    }
    // `index` as on the sheet with "Save to Photos"; -1 (a tap outside on a tablet) and
    // unknown indexes are missed clicks.
    void didSelectActionSheetButton(int32_t index) { shareSheet_->didSelectActionSheetButton(index); }
    void handleMissedActionSheetClick() { shareSheet_->handleMissedActionSheetClick(); }
    void showNoInternetConnectionDialog() { shareSheet_->showNoInternetConnectionDialog(); }
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int buttonIndex) {
        shareSheet_->alertViewClickedButtonAtIndex(alert, buttonIndex);
    }
    void shareVideo(int32_t shareType) { shareSheet_->shareVideo(shareType); }
    void shareMainViewDidClose() override { shareSheet_->shareMainViewDidClose(); }
    // The scene's current image, or the resting pose.
    plat::ImageRef getAnimationImage() const override;

    // ---- About pages: AboutPagesHost ----
    void showAbout();
    void showQuorvelAbout() { about_->showQuorvelAbout(); }
    void closeQuorvelAbout() { about_->closeQuorvelAbout(); }
    void closeAbout() { about_->closeAbout(); }
    void openAboutUrl() { about_->openAboutUrl(); }

    // ---- The grid of the maker's applications and the news dialog: GridAndNewsHost ----
    void showGrid() { gridAndNews_->showGrid(); }
    void showAppsGrid() { gridAndNews_->showAppsGrid(); }
    void cancelPendingGridAnimation() { gridAndNews_->cancelPendingGridAnimation(); }
    void appGridDidClose() { gridAndNews_->appGridDidClose(); }
    void gridIconIsAvailable() { gridAndNews_->gridIconIsAvailable(); }
    void setGridButton() { gridAndNews_->setGridButton(); }
    void QuorvelNewsNewSplashScreenReady() override { gridAndNews_->QuorvelNewsNewSplashScreenReady(); }
    void QuorvelNewsDidClose() override { gridAndNews_->QuorvelNewsDidClose(); }
    void QuorvelNewsUpdate(const std::optional<plat::PropertyValue>& news) override {
        gridAndNews_->QuorvelNewsUpdate(news);
    }

    // ---- Banner ads: BannerAdsHost ----
    void initAds() { initAdsWithProviders(adProvidersFromGrid()); }
    void initAdsWithProviders(std::optional<AdViewController::ProviderList> providers) {
        ads_->initAdsWithProviders(std::move(providers));
    }
    void removeAds() { ads_->removeAds(); }
    void refreshAdProvidersFromGrid() { refreshAdProvidersFromGrid(adProvidersFromGrid()); }
    void refreshAdProvidersFromGrid(std::optional<AdViewController::ProviderList> providers) {
        ads_->refreshAdProvidersFromGrid(std::move(providers));
    }
    static std::optional<AdViewController::ProviderList> adProvidersFromGrid() {
        return BannerAdsHost::adProvidersFromGrid();
    }
    void showAds(bool show) { ads_->showAds(show); }
    void pauseForFullScreenAdDisplay() { ads_->pauseForFullScreenAdDisplay(); }
    plat::ViewController* getMainViewController() { return this; }

    // ---- Offered to the interface files and to other screens; the screen itself calls none ----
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
    // Replace the group talk or listen animation (ScreenAnimations); nothing (a null
    // animation) is refused.
    void setTalkAnimation(std::shared_ptr<BacteriaTalkAnimation> animation);
    void setListeningAnim(std::shared_ptr<BacteriaListenAnimation> animation);

    // ---- State, for the flows, the application delegate and tests ----
    SpeakHereController* audioController() const { return audioController_.get(); }
    const std::shared_ptr<plat::ImageView>& myAnimatedView() const { return myAnimatedView_; }
    const std::string& backgroundImagePath() const { return backgroundImagePath_; }
    const std::shared_ptr<plat::Label>& lblStatus() const { return lblStatus_; }
    const std::shared_ptr<plat::Button>& recordVideoButton() const { return recordVideoButton_; }
    const std::shared_ptr<plat::Label>& countDownLabel() const { return countDownLabel_; }
    const std::shared_ptr<plat::Button>& btnBacteriaDonut() const { return btnBacteriaDonut_; }
    const std::shared_ptr<plat::Button>& btnBacteriaPill() const { return btnBacteriaPill_; }
    const std::shared_ptr<plat::Button>& btnBacteriaNeedle() const { return btnBacteriaNeedle_; }
    const std::shared_ptr<plat::Button>& btnGrid() const { return btnGrid_; }
    bool basicControlsHidden() const { return basicControlsHidden_; }
    bool animationsPaused() const { return animationsPaused_; }
    bool animationsPausedBeforeSleep() const { return animationsPausedBeforeSleep_; }
    bool didAppResignActive() const { return didAppResignActive_; }
    // Of the flows.
    const BacteriaAnimView::Population& arrBacteria() const { return population_->characters(); }
    const std::shared_ptr<BacteriaTalkAnimation>& talkAnimation() const { return animations_->talk(); }
    const std::shared_ptr<BacteriaListenAnimation>& listeningAnim() const { return animations_->listen(); }
    const std::shared_ptr<SoundAnimation>& currAnimation() const { return animations_->current(); }
    const std::shared_ptr<RecordingAnimation>& recAnimation() const { return animations_->replay(); }
    bool shouldListenFlag() const { return listening_->shouldListenFlag(); }
    double lastBacteriaExtinction() const { return population_->lastBacteriaExtinction(); }
    FloatPoint currentAcceleration() const { return population_->currentAcceleration(); }
    const std::shared_ptr<BacteriaPillView>& pillView() const { return toys_->pillView(); }
    const std::shared_ptr<NeedleView>& needleView() const { return toys_->needleView(); }
    const std::vector<std::shared_ptr<TouchS>>& touchesArray() const { return touches_->touchesArray(); }
    int32_t recButtonAnimImageIndex() const { return take_->recButtonAnimImageIndex(); }
    bool isAnimationsReplayInProgress() const { return take_->isAnimationsReplayInProgress(); }
    bool isTakeTimerRunning() const { return take_->isTakeTimerRunning(); }
    int32_t actionSheetOutsideClicks() const { return shareSheet_->actionSheetOutsideClicks(); }
    // The share sheet on screen, if any.
    std::shared_ptr<plat::ActionSheet> actionSheet() const { return shareSheet_->actionSheet(); }
    // The share type last asked of shareVideo (0: none yet).
    int32_t shareType() const { return shareSheet_->shareType(); }
    AdViewController* adController() const { return ads_->adController(); }
    const std::shared_ptr<plat::View>& adParentView() const { return ads_->adParentView(); }
    const std::shared_ptr<QuorvelAboutViewController>& quorvelAboutViewController() const {
        return about_->quorvelAboutViewController();
    }

  private:
    void playbackQueueStarted(const plat::Notification& notification) {
        take_->playbackQueueStarted(notification);
    }
    void observeApplicationState();
    void releaseViews();

    // The flows. The animations refer to the population's list, so they go first.
    std::unique_ptr<ScenePopulation> population_;
    std::unique_ptr<ScreenAnimations> animations_;
    std::unique_ptr<ListenRepeatDriver> listening_;
    std::unique_ptr<SceneToys> toys_;
    std::unique_ptr<ScreenTouches> touches_;
    std::unique_ptr<TakeControls> take_;
    std::unique_ptr<ShareSheet> shareSheet_;
    std::unique_ptr<AboutPagesHost> about_;
    std::unique_ptr<GridAndNewsHost> gridAndNews_;
    std::unique_ptr<BannerAdsHost> ads_;

    std::unique_ptr<SpeakHereController> audioController_; // made once, at the first build

    // The scene and the controls (outlets of the interface file, or made here).
    std::shared_ptr<plat::ImageView> myAnimatedView_;
    std::string backgroundImagePath_;
    std::shared_ptr<plat::Button> recordVideoButton_;
    std::shared_ptr<plat::Label> countDownLabel_;
    std::shared_ptr<plat::Button> btnBacteriaDonut_;
    std::shared_ptr<plat::Button> btnBacteriaPill_;
    std::shared_ptr<plat::Button> btnBacteriaNeedle_;
    std::shared_ptr<plat::Button> btnGrid_;
    std::shared_ptr<plat::Button> aboutButton_;
    std::shared_ptr<plat::Label> lblStatus_;
    std::shared_ptr<plat::ImageView> backgroundImage_;
    bool basicControlsHidden_ = false;

    // Screen state.
    bool animationsLoaded_ = false;
    bool animationsPaused_ = false;
    bool animationsPausedBeforeSleep_ = false;
    bool didAppResignActive_ = false;
    bool didViewUnload_ = false;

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
