// The main screen and the application's state: inactive, active again, terminating.
#include "app/MumbletViewController.h"

void MumbletViewController::processNotificationResignActive() {
    if (adController_) adController_->appWillResignActive();
    // A replay ends with the sheet back, so the screen counts as paused before the sleep.
    if (isAnimationsReplayInProgress_) stopAnimationReplay();
    animationsPausedBeforeSleep_ = animationsPaused_;
    pauseForFullScreenAdDisplay();
    didAppResignActive_ = true;
    AppsGridNews::sharedAppsGridNews().updateUsageTime(true);
}

void MumbletViewController::processNotificationBecameActive() {
    didAppResignActive_ = false;
    // A screen paused for its own reasons (a sheet, a dialog) stays paused.
    if (!animationsPausedBeforeSleep_) resumeAnimations();
    if (adController_) adController_->appWillBecameActive();
    // Time spent inactive is not usage.
    AppsGridNews::sharedAppsGridNews().resetUsageTimeStartTime();
}

void MumbletViewController::processNotificationWillTerminate() {
    pauseAnimations();
    AppsGridNews::sharedAppsGridNews().updateUsageTime(true);
}
