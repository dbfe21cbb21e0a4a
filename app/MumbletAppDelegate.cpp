#include "app/MumbletAppDelegate.h"

#include "animation/AnimationFrameRecorder.h"
#include "animation/SoundAnimation.h"
#include "audio/PlayedAudioRecorder.h"
#include "audio/SoundFileCache.h"
#include "online/ads/AdViewController.h"
#include "online/grid/AppsGridNews.h"
#include "online/net/NetworkActivityIndicator.h"
#include "online/news/QuorvelNews.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "recording/AnimRecording.h"

namespace {

constexpr const char* kClearLoginDataKey = "clear_login_data";

} // namespace

MumbletAppDelegate::~MumbletAppDelegate() {
    gridLoadedToken_.reset();
    if (QuorvelNews::sharedNews().delegate() == viewController_.get())
        QuorvelNews::sharedNews().setDelegate(nullptr);
    AnimRecording& take = AnimRecording::sharedRecording();
    if (AnimationFrameRecorder::installed() == &take) AnimationFrameRecorder::install(nullptr);
    if (PlayedAudioRecorder::installed() == &take) PlayedAudioRecorder::install(nullptr);
}

bool MumbletAppDelegate::applicationDidFinishLaunching(plat::Application& application) {
    NetworkActivityIndicator::init();
    QuorvelNews::sharedNews().checkForNewsIfNeeded(nullptr);
    application.setStatusBarHidden(true);
    reachObserver_ = std::make_unique<ReachabilityObserver>();
    plat::Analytics::shared().startSession(plat::Settings::shared());
    gridLoadedToken_ = plat::NotificationCenter::defaultCenter().addObserver(
        kGridHasBeenLoadedNotification, [this](const plat::Notification&) { gridHasBeenLoaded(); });
    AdViewController::initAds();
    if (shouldResetSettings()) resetAllSettings();
    // The take keeps what the characters show and what the loudspeaker plays.
    AnimationFrameRecorder::install(&AnimRecording::sharedRecording());
    PlayedAudioRecorder::install(&AnimRecording::sharedRecording());
    initMainView();
    // Before the screen loads: a news item the check brings is reported on the main loop.
    QuorvelNews::sharedNews().setDelegate(viewController_.get());
    window_ = std::make_shared<plat::Window>();
    // Key before the main screen loads, so that the microphone alert of its first build
    // has a window to show in.
    window_->makeKeyAndVisible();
    window_->setRootViewController(viewController_);
    return true;
}

void MumbletAppDelegate::applicationDidReceiveMemoryWarning(plat::Application&) {
    SoundAnimation::clearStaticContent();
    SoundFileCache::shared().clear();
}

void MumbletAppDelegate::gridHasBeenLoaded() {
    // The main screen takes no offers of other applications.
}

bool MumbletAppDelegate::shouldResetSettings() {
    return plat::UserDefaults::standard().boolForKey(kClearLoginDataKey);
}

void MumbletAppDelegate::resetAllSettings() {
    // A login that could not be forgotten keeps the request for the next launch.
    if (!ShareMainView::logoutFromAllSites()) return;
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    defaults.setBool(false, kClearLoginDataKey);
    defaults.synchronize();
}

void MumbletAppDelegate::initMainView() {
    viewController_ = std::make_shared<MumbletViewController>(MumbletViewController::isTablet()
                                                                  ? MumbletViewController::kTabletInterface
                                                                  : MumbletViewController::kPhoneInterface);
}
