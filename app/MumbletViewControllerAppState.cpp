// The main screen and the application's state: inactive, active again, terminating.
#include "app/MumbletViewController.h"

#include "animation/SoundAnimation.h"
#include "recording/AnimRecording.h"

void MumbletViewController::processNotificationResignActive() {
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

void MumbletViewController::stopAnimationRecording(bool /*showSheet*/, bool deactivateSession) {
    AnimRecording& take = AnimRecording::sharedRecording();
    take.markRecordingStop();
    pauseAnimations(deactivateSession);
    if (take.isRecording()) take.stopRecording(SoundAnimation::animationStartImagePath());
    if (recordVideoButton_) setRecButtonImage(isTablet() ? "RecButton1-120.png" : "RecButton1.png");
}
