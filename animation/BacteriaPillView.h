// The pill: a small round toy that drifts, bounces off the edges and can be thrown like a
// character (faster), never collides with the characters, and pops every character whose
// centre it comes near (the contact test is in the characters' motion step). It plays no
// animations; the main screen removes it 10 s after its creation.
#pragma once

#include "animation/BacteriaAnimView.h"

#include <memory>
#include <optional>
#include <string>

class BacteriaPillView : public BacteriaAnimView {
  public:
    static std::shared_ptr<BacteriaPillView> animViewWithSoundPlayer(AQPlayer* player);

    BacteriaViewKind kind() const override { return BacteriaViewKind::Pill; }
    double creationTime() const { return creationTime_; }

    // One motion step with no neighbours and no pill: edges, friction, tilt, the pill's cap.
    void movePillWithAcceleration(FloatPoint acceleration);
    // Stops and hides the pill's layer in the take.
    void removePill();
    void stopAnimatingAndReset() override;

    // The pill's own resting image, apart from the characters'.
    static void setAnimationStartImagePath(const std::string& path);
    plat::Rect getRandomPositionOnScreen() override;

    // A pill plays nothing, so taps and tickles come to nothing.
    void playAnimation(const AnimationRef& animation) override;
    void scheduleNextAnimation(const AnimationRef& animation) override;
    void animationDidFinish(SoundAnimation& animation) override;
    void playRandomAnimation() override;
    void checkIdleAnimations() override;

  protected:
    BacteriaPillView() = default;
    void init() override;
    const RestingImage* ownRestingImage() const override;
    void loadAnimations() override;
    int32_t throwSpeed() const override;
    int32_t speedCap() const override;

  private:
    double creationTime_ = 0.0;
};
