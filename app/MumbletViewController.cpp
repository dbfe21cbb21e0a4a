// The main screen's own work: the program-wide helpers, construction and layout, pause and
// resume, and the application's state.
#include "app/MumbletViewController.h"

#include "animation/SoundAnimation.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Notifications.h"
#include "platform/ui/ViewAnimation.h"
#include "recording/AnimRecording.h"
#include "recording/RecordingAnimation.h"

#include <stdexcept>

namespace {

// A page of text; anything larger is no about text of ours.
constexpr size_t kLargestAboutText = size_t(1) << 20;

// Layout in points, phone and tablet.
struct Layout {
    // Frames are x, y, width and height in points; the phone's record button is 60 by 60 at the
    // top left, and the tablet's is 120 by 120.
    plat::Rect recordButton;
    plat::Rect aboutButton;
    double countDownHeight;
    double countDownRaise; // the label overlaps the button's bottom edge by this much
    plat::Rect gridButton;
    plat::Rect scene;
};

// Both tables are built once, on the first call, but the choice between them is made on every
// call, so it follows isTablet each time.
const Layout& layout() {
    static const Layout phone{{0, 0, 60, 60}, {210, 10, 40, 40}, 20, 5, {260, 0, 60, 60}, {0, 0, 320, 480}};
    static const Layout tablet{{0, 0, 120, 120},   {560, 42, 40, 40}, 24, 0,
                               {648, 0, 120, 120}, {0, 0, 768, 1024}};
    return MumbletViewController::isTablet() ? tablet : phone;
}

// For "RecButton0" this gives "RecButton0-120.png" on a tablet and "RecButton0.png" on a phone.
std::string deviceImageName(const std::string& base) {
    return base + (MumbletViewController::isTablet() ? "-120.png" : ".png");
}

// A bundle image the screen cannot do without.
plat::ImageRef requiredImage(const std::string& name) {
    std::string error;
    plat::ImageRef image = plat::imageNamed(name, &error);
    // The loader's own error text is preferred; only when the loader leaves it empty does the
    // message name the image.
    if (!image) throw std::runtime_error(error.empty() ? "cannot read the image \"" + name + "\"" : error);
    return image;
}

} // namespace

// ---- Helpers for the whole program ----

std::string MumbletViewController::documentsPath(const std::string& relative) {
    return plat::Paths::appendPathComponent(plat::Paths::documentsDirectory(), relative);
}

std::string MumbletViewController::bundlePath(const std::string& resource) {
    return plat::Paths::appendPathComponent(plat::Paths::bundleDirectory(), resource);
}

std::optional<std::string> MumbletViewController::getAboutText() {
    std::string path = bundlePath("AboutBacteria.txt");
    std::optional<std::string> bytes =
        plat::readRegularFile(path, kLargestAboutText, nullptr, plat::Links::Followed);
    // UTF-8 is checked before the mark is stripped; the three mark bytes are valid UTF-8
    // themselves, so a file that starts with a mark passes.
    if (!bytes || !plat::isValidUTF8(*bytes)) return std::nullopt;
    std::string text = std::move(*bytes);
    // rfind from position 0 matches only at the very start, so one mark is removed and only as a
    // prefix.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3); // byte-order mark
    return text;
}

bool MumbletViewController::isTablet() {
    // Decided by the device's interface idiom, not by its screen size; the layout, image names,
    // orientations and interface file all follow this answer.
    return plat::Device::userInterfaceIdiom() == plat::UserInterfaceIdiom::Pad;
}

// ---- Lifecycle ----

MumbletViewController::MumbletViewController(std::string nibName)
    : ViewController(std::move(nibName)), population_(std::make_unique<ScenePopulation>(*this)),
      animations_(std::make_unique<ScreenAnimations>()),
      listening_(std::make_unique<ListenRepeatDriver>(*this, *animations_)),
      toys_(std::make_unique<SceneToys>(*this, *this)), touches_(std::make_unique<ScreenTouches>(*this)),
      take_(std::make_unique<TakeControls>(*this, *animations_)),
      shareSheet_(std::make_unique<ShareSheet>(*this)), about_(std::make_unique<AboutPagesHost>(*this)),
      gridAndNews_(std::make_unique<GridAndNewsHost>(*this)), ads_(std::make_unique<BannerAdsHost>(*this)) {}

MumbletViewController::~MumbletViewController() {
    // Delayed calls aimed at this controller are dropped first, so none of them runs on a screen
    // that is being torn down.
    plat::RunLoop::main().cancelPreviousPerformRequests(this);
    // Shared services hold delegate pointers; each is cleared only while it still points here or
    // at one of our flows, so a registration made by a newer screen is left alone.
    if (AppsGridNews::sharedAppsGridNews().delegate() == gridAndNews_.get())
        AppsGridNews::sharedAppsGridNews().setDelegate(nullptr);
    if (QuorvelNews::sharedNews().delegate() == this) QuorvelNews::sharedNews().setDelegate(nullptr);
    removeAds();
    population_->stopMotion();
    take_->stopTimer();
    shareSheet_->forgetSheet();
    // The replay is silenced and hidden here, but animations_ still owns it until the flows are
    // destroyed.
    if (const std::shared_ptr<RecordingAnimation>& replay = animations_->replay()) {
        replay->setDelegate(nullptr);
        replay->setAnimationPaused(true);
        replay->hideAllLayerViews();
    }
    // The observers' callbacks capture this; their tokens are dropped here, before the flow
    // objects they call into are destroyed after this body.
    playbackStartedToken_.reset();
    applicationStateTokens_.clear();
    auto& accelerometer = plat::Accelerometer::sharedAccelerometer();
    if (accelerometer.delegate() == population_.get()) accelerometer.setDelegate(nullptr);
    // A character whose animation still runs outlives the screen for a moment: it must not
    // call back into it or play through its audio controller.
    for (const auto& character : population_->characters()) {
        character->setDelegate(nullptr);
        character->setAudioPlayer(nullptr);
        character->setAnimationsPaused(true);
    }
    if (audioController_) {
        // The microphone's thread hands levels to the talk animation; stop it first.
        if (audioController_->snapshot().recorder.mIsRunning) audioController_->stopRecord();
        audioController_->setTalkLevelReceiver(nullptr);
        audioController_.reset();
    }
}

// The names are the interface file's, so renaming either side breaks the connection.
// countDownLabel and backgroundImage are bound with a false flag, and the code copes without
// either: positionRecordAndAboutButton makes a label, and initViews checks backgroundImage_.
void MumbletViewController::bindInterface(plat::InterfaceBindings& bindings) {
    bindings.outlet("recordVideoButton", &recordVideoButton_);
    bindings.outlet("btnBacteriaDonut", &btnBacteriaDonut_);
    bindings.outlet("btnBacteriaPill", &btnBacteriaPill_);
    bindings.outlet("btnBacteriaNeedle", &btnBacteriaNeedle_);
    bindings.outlet("btnGrid", &btnGrid_);
    bindings.outlet("aboutButton", &aboutButton_);
    bindings.outlet("lblStatus", &lblStatus_);
    bindings.outlet("countDownLabel", &countDownLabel_, false);
    bindings.outlet("backgroundImage", &backgroundImage_, false);
    bindings.action("touchBacteriaDonut", [this] { touchBacteriaDonut(); });
    bindings.action("touchBacteriaPill", [this] { touchBacteriaPill(); });
    bindings.action("touchBacteriaNeedle", [this] { touchBacteriaNeedle(); });
    bindings.action("recordAndConvertAnimationToVideo", [this] { recordAndConvertAnimationToVideo(); });
    bindings.action("showAbout", [this] { showAbout(); });
    bindings.action("showGrid", [this] { showGrid(); });
    bindings.action("openAboutUrl", [this] { openAboutUrl(); });
    bindings.action("touchHead", [this] { touchHead(); });
    bindings.action("touchStomach", [this] { touchStomach(); });
}

void MumbletViewController::viewDidLoad() {
    AppsGridNews::sharedAppsGridNews().setDelegate(gridAndNews_.get());
    ViewController::viewDidLoad();
    // loadAnimations runs on every load but does its work only once, so a view loaded again reuses
    // the same characters.
    loadAnimations();
    lblStatus_->setHidden(true);
    // After an unload there is no news check, and the screen is rebuilt at once.
    if (didViewUnload_) {
        initViews();
        return;
    }
    // A pending news item shows first; the screen is built when it closes.
    QuorvelNews& news = QuorvelNews::sharedNews();
    if (news.hasPendingNewsToShow())
        news.showPendingNews(shared_from_this());
    else
        initViews();
}

void MumbletViewController::viewDidUnload() {
    // Set first, so that the next viewDidLoad rebuilds directly and initViews does not count that
    // build as the first one.
    didViewUnload_ = true;
    // The characters go into the next scene view; one they still sat in would keep them.
    for (const auto& character : population_->characters())
        character->removeFromSuperview();
    releaseViews();
    // Motion stops only after the views are released, because the characters no longer sit in a
    // scene.
    population_->stopMotion();
    ViewController::viewDidUnload();
}

// Dropping myAnimatedView_ is what lets initViews run again, since initViews returns early while a
// scene view exists.
void MumbletViewController::releaseViews() {
    backgroundImage_.reset();
    ads_->releaseContainer();
    myAnimatedView_.reset();
    btnGrid_.reset();
    aboutButton_.reset();
    recordVideoButton_.reset();
    countDownLabel_.reset();
    btnBacteriaDonut_.reset();
    btnBacteriaPill_.reset();
    btnBacteriaNeedle_.reset();
    touches_->clear();
}

void MumbletViewController::didReceiveMemoryWarning() {
    ViewController::didReceiveMemoryWarning();
    // The same static content is cleared by the application delegate on its own memory warning.
    SoundAnimation::clearStaticContent();
}

bool MumbletViewController::shouldAutorotateToInterfaceOrientation(
    plat::InterfaceOrientation orientation) const {
    // Tablet allows both portrait orientations and phone allows only upright portrait; no
    // landscape, which matches the fixed portrait scene frames.
    if (isTablet())
        return orientation == plat::InterfaceOrientation::Portrait ||
               orientation == plat::InterfaceOrientation::PortraitUpsideDown;
    return orientation == plat::InterfaceOrientation::Portrait;
}

// ---- Building and layout ----

void MumbletViewController::loadAnimations() {
    // Guarded for the controller's whole lifetime: an unload keeps the characters and animations,
    // so a reload skips all three steps.
    if (animationsLoaded_) return;
    animationsLoaded_ = true;
    population_->loadFirstCharacters(this);
    // The characters must exist before the group animations are built over them.
    animations_->load(population_->characters(), take_.get());
    // Only the path is stored here; initViews decodes the image.
    backgroundImagePath_ = bundlePath(isTablet() ? "Blood-membrane-iPad.jpg" : "Blood-membrane-iPhone.jpg");
}

void MumbletViewController::initViews() {
    // An existing scene view means this load has already been built, so a second call does
    // nothing.
    if (myAnimatedView_) return;
    // Read before didViewUnload_ is reset at the end. firstBuild selects the once-only steps: the
    // paused flag, the first resume and the no-microphone alert.
    const bool firstBuild = !didViewUnload_;

    // The control set is built only when the interface file supplied a record button; otherwise
    // the buttons stay as the file left them.
    if (recordVideoButton_) {
        // The file's record button only marks the place: the screen makes its own.
        recordVideoButton_->removeFromSuperview();
        recordVideoButton_ = plat::Button::buttonWithType(plat::ButtonType::Custom);
        // Runs before the images are set, and also creates the count-down label if the file had
        // none, which the lines below then style and add.
        positionRecordAndAboutButton();
        take_->setBlinkImages({deviceImageName("RecButton0"), deviceImageName("RecButton2")});
        requiredImage(deviceImageName("RecButton1")); // a start-up error rather than an empty button
        setRecButtonImage(deviceImageName("RecButton1"));
        btnBacteriaDonut_->setHidden(false);
        btnBacteriaPill_->setHidden(false);
        btnBacteriaNeedle_->setHidden(false);
        recordVideoButton_->setContentMode(plat::ContentMode::ScaleToFill);
        recordVideoButton_->setHidden(false);
        recordVideoButton_->setTitleColor(plat::Color::black());
        recordVideoButton_->addAction(plat::ControlEvent::TouchUpInside, [this] { toggleRecording(); });
        view()->addSubview(recordVideoButton_);
        aboutButton_->setHidden(false);
        lblStatus_->setHidden(true);
        countDownLabel_->setFont(plat::Font::boldSystemFont(20));
        countDownLabel_->setTextColor(plat::Color::rgba(138.0 / 255, 1.0 / 255, 1.0 / 255, 1));
        countDownLabel_->setTextAlignment(plat::TextAlignment::Center);
        countDownLabel_->setOpaque(false);
        countDownLabel_->setBackgroundColor(plat::Color::clear());
        view()->addSubview(countDownLabel_);
    }
    setGridButton();
    // On the first build the screen counts as paused until resumeAnimations clears the flag, when
    // that runs below.
    if (firstBuild) animationsPaused_ = true;
    view()->setBackgroundColor(plat::Color::rgba(0, 0.3, 0, 1));

    // The scene frame comes from the layout: 320 by 480 on a phone and 768 by 1024 on a tablet.
    myAnimatedView_ = std::make_shared<plat::ImageView>(layout().scene);
    myAnimatedView_->setUserInteractionEnabled(true);
    myAnimatedView_->setMultipleTouchEnabled(true);
    myAnimatedView_->setContentMode(plat::ContentMode::AspectFit);
    myAnimatedView_->setImage(SoundAnimation::animationStartImage());

    // The audio controller, its playback observer and the application-state observers are made
    // once per controller; a rebuild after an unload keeps them, so no observer is added twice.
    if (!audioController_) {
        audioController_ = std::make_unique<SpeakHereController>();
        // The talk animation receives levels from the microphone's thread; the destructor stops
        // recording before clearing this.
        audioController_->setTalkLevelReceiver(animations_->talk().get());
        audioController_->setDelegate(listening_.get());
        playbackStartedToken_ = plat::NotificationCenter::defaultCenter().addObserver(
            kPlaybackQueueStartedNotification,
            [this](const plat::Notification& n) { playbackQueueStarted(n); });
        if (firstBuild) resumeAnimations();
        observeApplicationState();
    }

    view()->addSubview(myAnimatedView_);
    // Sent to the back, so the buttons and labels added earlier stay above the scene.
    view()->sendSubviewToBack(myAnimatedView_.get());

    // Checked only on the first build, so a reload does not repeat the alert.
    if (!audioController_->audioInputAvailable() && firstBuild) {
        // What else the front end offers (the window can hear a sound file) follows.
        std::string message = plat::localizedString(kNoMicrophoneMessage);
        if (const std::string advice = plat::AudioSession::shared().microphoneAdvice(); !advice.empty())
            message += "\n\n" + advice;
        plat::AlertView::create("", message, nullptr, plat::localizedString("OK"))->show();
    }

    // The file's background view is dropped, because the scene view itself shows the image at
    // backgroundImagePath_.
    if (backgroundImage_) {
        backgroundImage_->removeFromSuperview();
        backgroundImage_.reset();
    }

    auto& accelerometer = plat::Accelerometer::sharedAccelerometer();
    accelerometer.setDelegate(population_.get());
    // Tilt updates arrive every kMotionStep (0.1 s), the same step as the population's motion.
    accelerometer.setUpdateInterval(kMotionStep);

    myAnimatedView_->setImage(plat::decodeImageFile(backgroundImagePath_));

    // Iterates its own copy of the population list.
    const BacteriaAnimView::Population population = population_->characters();
    for (const auto& character : population)
        addBacteriaViewToAnimationView(character);

    population_->startMotion();
    initAds();
    toggleAllControls(true);
    // Cleared last, so every step above can still tell a rebuild from a first build.
    didViewUnload_ = false;
}

// Adds three observers, each capturing this; their tokens live in applicationStateTokens_ until
// the destructor. It is called only from the build that makes the audio controller.
void MumbletViewController::observeApplicationState() {
    auto& center = plat::NotificationCenter::defaultCenter();
    applicationStateTokens_.push_back(
        center.addObserver(plat::kApplicationDidBecomeActiveNotification,
                           [this](const plat::Notification&) { processNotificationBecameActive(); }));
    applicationStateTokens_.push_back(
        center.addObserver(plat::kApplicationWillResignActiveNotification,
                           [this](const plat::Notification&) { processNotificationResignActive(); }));
    applicationStateTokens_.push_back(
        center.addObserver(plat::kApplicationWillTerminateNotification,
                           [this](const plat::Notification&) { processNotificationWillTerminate(); }));
}

// recordVideoButton_ and aboutButton_ must already exist; initViews calls this only after making
// the record button.
void MumbletViewController::positionRecordAndAboutButton() {
    const Layout& l = layout();
    recordVideoButton_->setFrame(l.recordButton);
    aboutButton_->setFrame(l.aboutButton);
    if (!countDownLabel_) countDownLabel_ = std::make_shared<plat::Label>();
    const plat::Rect& button = recordVideoButton_->frame();
    // Phone: button 0,0,60,60 with a raise of 5 and a height of 20 gives a label at 0,55 sized 60
    // by 20, overlapping the button by 5 points. Tablet: label at 0,120 sized 120 by 24.
    countDownLabel_->setFrame(plat::Rect(button.origin.x,
                                         button.origin.y + button.size.height - l.countDownRaise,
                                         button.size.width, l.countDownHeight));
}

void MumbletViewController::showGridButton() {
    btnGrid_->setFrame(layout().gridButton);
    // The grid button is shown only once it has a normal-state background image; until then its
    // visibility is left as it was.
    if (btnGrid_->backgroundImageForState(plat::ControlState::Normal)) btnGrid_->setHidden(false);
}

void MumbletViewController::toggleAllControls(bool show) {
    // The record button sits outside toggleControls, so hideControls leaves it visible.
    if (recordVideoButton_) recordVideoButton_->setHidden(!show);
    toggleControls(show);
}

void MumbletViewController::toggleControls(bool show) {
    // Recorded before the buttons change, so it holds even when btnGrid_ is missing and the method
    // returns early.
    basicControlsHidden_ = !show;
    // Outlets that are missing are skipped.
    for (const auto& button : {btnBacteriaDonut_, btnBacteriaPill_, btnBacteriaNeedle_, aboutButton_})
        if (button) button->setHidden(!show);
    if (!btnGrid_) return;
    if (show)
        showGridButton();
    else
        btnGrid_->setHidden(true);
}

// ---- Pause and resume ----

void MumbletViewController::pauseAnimations(bool deactivateSession) {
    plat::Application::sharedApplication().setIdleTimerDisabled(false);
    animationsPaused_ = true;
    if (audioController_) {
        stopPlayingAudio();
        if (listening_->microphoneRuns()) audioController_->record();
    }
    // No listen, toy or take step scheduled before the pause can fire while the screen is paused.
    plat::RunLoop::main().cancelPreviousPerformRequests(this);
    setBacteriaAnimationsActive(false);
    if (const std::shared_ptr<SoundAnimation>& current = animations_->current()) {
        current->setAnimationPaused(true);
        animations_->setCurrent(nullptr);
    }
    // A caller passing false keeps the audio session active, as stopAnimationRecording can through
    // its flag.
    if (deactivateSession && audioController_) audioController_->activateAudioSession(false);
}

void MumbletViewController::resumeAnimations() {
    if (didAppResignActive_) {
        // Becoming active again resumes the screen.
        animationsPausedBeforeSleep_ = false;
        return;
    }
    // Each full resume starts the take's recording afresh.
    AnimRecording::sharedRecording().reInitForNewRecording();
    setBacteriaAnimationsActive(true);
    plat::Application::sharedApplication().setIdleTimerDisabled(false);
    animationsPaused_ = false;
    // A needle cut short by the pause left the input suspended, and the sounds that
    // would have lifted that never came.
    if (!shouldListenFlag()) stopListening(false);
    if (audioController_) {
        audioController_->setCorrectSessionType(false);
        // Starts the listen cycle unless the microphone already runs.
        if (!listening_->microphoneRuns()) record();
    }
    updateStatus();
}

void MumbletViewController::setBacteriaAnimationsActive(bool active) {
    // The pill and the needle are removed both when the characters become active and when they
    // stop.
    population_->setAnimationsActive(active);
    removePill();
    removeNeedle();
}

// ---- The application's state ----

void MumbletViewController::processNotificationResignActive() {
    if (AdViewController* ads = adController()) ads->appWillResignActive();
    // A replay ends with the sheet back, so the screen counts as paused before the sleep.
    if (isAnimationsReplayInProgress()) stopAnimationReplay();
    // Taken after the replay is stopped, because stopping leaves the screen paused; becoming
    // active will then keep it paused.
    animationsPausedBeforeSleep_ = animationsPaused_;
    pauseForFullScreenAdDisplay();
    didAppResignActive_ = true;
    // The true flag is passed on the way to inactive here and again at termination.
    AppsGridNews::sharedAppsGridNews().updateUsageTime(true);
}

void MumbletViewController::processNotificationBecameActive() {
    // Cleared first, so resumeAnimations does a full resume instead of only clearing the
    // remembered pause.
    didAppResignActive_ = false;
    // A screen paused for its own reasons (a sheet, a dialog) stays paused.
    if (!animationsPausedBeforeSleep_) resumeAnimations();
    if (AdViewController* ads = adController()) ads->appWillBecameActive();
    // Time spent inactive is not usage.
    AppsGridNews::sharedAppsGridNews().resetUsageTimeStartTime();
}

void MumbletViewController::processNotificationWillTerminate() {
    // The default pause, which also deactivates the audio session.
    pauseAnimations();
    AppsGridNews::sharedAppsGridNews().updateUsageTime(true);
    // The take's export work goes as the share sheet's close takes it: only a killed run
    // leaves it for the next start.
    AnimRecording::deleteFilesForVideoEncoding();
}

// ---- Across the flows ----

void MumbletViewController::showAbout() {
    // A grid opening still waiting on its delayed call is cancelled, so it does not open over the
    // about page.
    cancelPendingGridAnimation();
    showQuorvelAbout();
}

plat::ImageRef MumbletViewController::getAnimationImage() const {
    // Falls back to the resting pose when there is no scene view, as after an unload, or when it
    // has no image yet.
    if (myAnimatedView_ && myAnimatedView_->image()) return myAnimatedView_->image();
    return SoundAnimation::animationStartImage();
}
