#pragma once
// The main screen's take: the record button with its blink and countdown, the take's start
// and stop (a stop while the characters listen or talk writes their whole answer into the
// take), and the replay of the take in step with its sound.
//
// Threads: main thread, but for playbackQueueStarted, which arrives on the output queue's
// thread and only hands the start time to the animation waiting for it.
#include "animation/SoundAnimation.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MumbletViewController;
class ScreenAnimations;

namespace plat {
class Timer;
}

class TakeControls final : public SoundAnimationDelegate {
  public:
    TakeControls(MumbletViewController& screen, ScreenAnimations& animations);
    ~TakeControls();
    TakeControls(const TakeControls&) = delete;
    TakeControls& operator=(const TakeControls&) = delete;

    // The record button's blink images, alternating while a take records.
    void setBlinkImages(std::vector<std::string> names) { recButtonAnimImages_ = std::move(names); }
    void setRecButtonImage(const std::string& name, bool animated);

    // The record button: ends a replay, else ends a take (with the sheet), else starts one.
    void toggleRecording();
    void startAnimationRecording();
    // Ends a running take: the screen pauses, the characters' pending answer is written in,
    // the frame list is built; then the sheet when `showSheet`.
    void stopAnimationRecording(bool showSheet, bool deactivateSession);
    // The 0.5 s take timer: blink, countdown from 35 s, the stop at 45 s.
    void animationRecordingLoop();
    void animateRecButtonImage();
    // A take stopped while the characters listen or repeat ends with their whole answer.
    void processBufferedAnimationRecording(const std::shared_ptr<SoundAnimation>& animation);
    // Ends the take timer (the screen's teardown).
    void stopTimer();

    void startAnimationReplay();
    void stopAnimationReplay();
    void playbackQueueStarted(const plat::Notification& notification);

    // The replay's delegate.
    void animationDidFinish(SoundAnimation& animation) override;
    bool answersAnimationPlaySound() const override { return true; }
    void animationPlaySound(const std::string& path) override;

    int32_t recButtonAnimImageIndex() const { return recButtonAnimImageIndex_; }
    bool isAnimationsReplayInProgress() const { return isAnimationsReplayInProgress_; }
    bool isTakeTimerRunning() const { return recTimer_ != nullptr; }

  private:
    MumbletViewController& screen_;
    ScreenAnimations& animations_;
    std::vector<std::string> recButtonAnimImages_;
    int32_t recButtonAnimImageIndex_ = -1;
    std::shared_ptr<plat::Timer> recTimer_;
    bool isAnimationsReplayInProgress_ = false;
};
