// The main screen and the application's state: inactive, active again, terminating.
#include "app/MumbletViewController.h"

#include "recording/AnimRecording.h"

void MumbletViewController::processNotificationResignActive() {
    // A replay ends with the sheet back, so the screen counts as paused before the sleep.
    if (isAnimationsReplayInProgress_) stopAnimationReplay();
    animationsPausedBeforeSleep_ = animationsPaused_;
    pauseForFullScreenAdDisplay();
    didAppResignActive_ = true;
}

void MumbletViewController::processNotificationBecameActive() {
    didAppResignActive_ = false;
    // A screen paused for its own reasons (a sheet, a dialog) stays paused.
    if (!animationsPausedBeforeSleep_) resumeAnimations();
}

void MumbletViewController::processNotificationWillTerminate() {
    pauseAnimations();
}

void MumbletViewController::pauseForFullScreenAdDisplay() {
    if (AnimRecording::sharedRecording().isRecording())
        stopAnimationRecording(false);
    else
        pauseAnimations();
}
