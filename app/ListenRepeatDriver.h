#pragma once
// The main screen's listen-then-repeat cycle: it switches the microphone on and off, polls
// the audio engine every 0.1 s (through SpeakHereController's snapshot, whose threading
// rule holds here), plays the group listen and talk animations at the right moments, marks
// the listening spans of a running take, and listens again after the repeat, after an
// interruption and when a microphone appears.
//
// Threads: main thread only.
#include "audio/SpeakHereController.h"

#include <memory>
#include <string>

class MumbletViewController;
class ScreenAnimations;
class SoundAnimation;

class ListenRepeatDriver final : public SpeakHereControllerDelegate {
  public:
    ListenRepeatDriver(MumbletViewController& screen, ScreenAnimations& animations);
    ListenRepeatDriver(const ListenRepeatDriver&) = delete;
    ListenRepeatDriver& operator=(const ListenRepeatDriver&) = delete;

    // Toggles listening (not while paused, nor without a microphone to turn on).
    void record();
    // The listening poll and the playback poll.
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
    void resumeListeningFlag();
    bool shouldListenFlag() const { return shouldListenFlag_; }
    void stopPlayingAudio();
    void play();
    // A character popped or began to eat while the characters listen or talk.
    void pauseAndResetCurrentAnimation();
    void audioInputChanged(SpeakHereController& controller) override;
    void animationPlaySound(const std::string& path);
    void resetIdleTimer();
    void updateStatus();
    bool microphoneRuns() const;

  private:
    void schedule(const char* action, double delay, void (ListenRepeatDriver::*call)());
    void cancel(const char* action);

    MumbletViewController& screen_;
    ScreenAnimations& animations_;
    bool shouldListenFlag_ = true;
};
