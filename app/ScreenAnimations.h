#pragma once
// The main screen's own animations: the group talk and listen animations over the
// population, the take's replay, and which of them is current. An animation replaced by
// another lives on with the screen, because the audio threads may still hold it.
//
// Threads: main thread, but for currentForAudio(), which the output queue's thread reads
// (the replay's sound sync).
#include "animation/BacteriaAnimView.h"
#include "animation/BacteriaListenAnimation.h"
#include "animation/BacteriaTalkAnimation.h"

#include <atomic>
#include <memory>
#include <vector>

class RecordingAnimation;
class SoundAnimationDelegate;

class ScreenAnimations final {
  public:
    // The talk and listen animations over `population` (referred to, not owned) and the
    // replay of the shared take, which reports to `replayDelegate`.
    void load(const BacteriaAnimView::Population& population, SoundAnimationDelegate* replayDelegate);

    const std::shared_ptr<BacteriaTalkAnimation>& talk() const { return talk_; }
    const std::shared_ptr<BacteriaListenAnimation>& listen() const { return listen_; }
    const std::shared_ptr<RecordingAnimation>& replay() const { return replay_; }

    // The animation playing on the scene now, or none.
    const std::shared_ptr<SoundAnimation>& current() const { return current_; }
    void setCurrent(std::shared_ptr<SoundAnimation> animation);
    // current() as the output queue's thread reads it.
    SoundAnimation* currentForAudio() const { return currentForAudio_.load(std::memory_order_acquire); }

    // Replace the talk or listen animation: a replaced current one is paused and the new
    // one becomes current. False for nothing (a null animation) or the same one.
    bool replaceTalk(std::shared_ptr<BacteriaTalkAnimation> animation);
    bool replaceListen(std::shared_ptr<BacteriaListenAnimation> animation);

  private:
    template <class Animation>
    bool replace(std::shared_ptr<Animation>& slot, std::shared_ptr<Animation> animation);

    std::shared_ptr<BacteriaTalkAnimation> talk_;
    std::shared_ptr<BacteriaListenAnimation> listen_;
    std::shared_ptr<RecordingAnimation> replay_;
    std::shared_ptr<SoundAnimation> current_;
    // The animations current_ can point to live as long as this object.
    std::atomic<SoundAnimation*> currentForAudio_{nullptr};
    std::vector<std::shared_ptr<SoundAnimation>> retired_;
};
