// The needle: a full-screen animation shown once over everything (the main screen drives
// every character crazy shortly after it starts). Touches pass through it.
#pragma once

#include "animation/BacteriaAnimView.h"

#include <memory>
#include <string>

class NeedleView : public BacteriaAnimView {
  public:
    static std::shared_ptr<NeedleView> animViewWithSoundPlayer(AQPlayer* player);

    BacteriaViewKind kind() const override { return BacteriaViewKind::Needle; }

    // Plays the needle once; a second call while it plays changes nothing.
    void startPlayingNeedleAnimation();
    // The needle has played to its end: the main screen removes the view.
    bool animationFinished() const { return animationFinished_; }
    // Hides the needle's layer in the take.
    void removeNeedle();

    // The argument is not used: the needle only ever plays its own animation.
    bool canPlayAnimation(const AnimationRef& animation) override;
    void playAnimation(const AnimationRef& animation) override;
    void animationDidFinish(SoundAnimation& animation) override;
    void stopAnimatingAndReset() override;
    void startIdleAnimations() override;
    void stopIdleAnimations() override;

    // The needle's own resting image (its first frame), apart from the characters'.
    static void setAnimationStartImagePath(const std::string& path);
    const std::shared_ptr<BacteriaAnimation>& animNeedle() const { return animNeedle_; }

  protected:
    NeedleView() = default;
    void init() override;
    const RestingImage* ownRestingImage() const override;
    void loadAnimations() override;

  private:
    std::shared_ptr<BacteriaAnimation> animNeedle_;
    bool animationFinished_ = false;
};
