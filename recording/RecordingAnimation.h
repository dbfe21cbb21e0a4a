#pragma once
// The replay of an ended take: the frame engine played over the take's frame list instead
// of a bundle folder. Each output frame's base image goes on the view it plays on (the main
// screen's view); each character layer is an image view of its own laid over that view,
// in ascending layer order, at the recorded position and opacity.
//
// The caller keeps it in step with the take's sound: it plays the replay, starts an output
// queue reading the take's audio, holds the frames (setWaitingForSoundSync(true)) and, when
// the queue reports running, restarts the frame clock at that moment and releases them
// (doSoundSyncWithTimeInterval), so frame i shows i/10 s after the sound's first sample.
//
// Threads: main thread only, except doSoundSyncWithTimeInterval (see SoundAnimation).
#include "animation/SoundAnimation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class AnimRecording;

namespace plat {
class ImageView;
}

class RecordingAnimation : public SoundAnimation {
  public:
    static constexpr const char* kFolderName = "Tovik_Recording"; // the name analytics hears

    // A paused replay of `take`, which must outlive it (the program's take lives for the
    // whole run) and be ended while it plays.
    static std::shared_ptr<RecordingAnimation> initWithRecording(AnimRecording* take);

    AnimRecording* animRecording() const { return animRecording_; }
    void setAnimRecording(AnimRecording* take) { animRecording_ = take; }

    // Starts the replay from frame 0 on `view`, with a fresh, hidden view per layer of the take.
    void play(std::shared_ptr<plat::ImageView> view) override;
    // The next output frame's base image, after setting the layer views as that frame
    // shows them; none past the end of the frame list.
    std::optional<std::string> nextFramePath() override;
    void onAnimationFinished() override;

    // The view of layer `key` ("0", "1", ...), made hidden and laid over the base view when missing.
    std::shared_ptr<plat::ImageView> getImageViewForLayerImage(const std::string& key);
    // Hides every layer view and takes it off the screen; also for a replay stopped early.
    void hideAllLayerViews();

    int32_t totalFramesPlayed() const { return totalFramesPlayed_; }

  protected:
    RecordingAnimation() = default;

  private:
    AnimRecording* animRecording_ = nullptr;
    int32_t totalFramesPlayed_ = 0;
    std::unordered_map<std::string, std::shared_ptr<plat::ImageView>> layerViews_;
    std::weak_ptr<plat::ImageView> baseImgView_;
};
