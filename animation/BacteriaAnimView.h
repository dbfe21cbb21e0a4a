// One character, a bacterium: an image view with its animation sets, the rules that decide
// which animation may start now, its sound effects (mixed into the shared output queue),
// its frames and resting pose reported to the take on a layer of its own, the touch
// gestures (tap pops, a quick drag throws, rubbing tickles) and the motion step (friction,
// walls, collisions, tilt, spreading laughter, the pill's pop contact).
//
// The main screen creates characters with animViewWithSoundPlayer, keeps them in its
// population list, steps each one every 0.1 s with moveBacteria, then copies newSpeed into
// speed and calls playNextPendingAnimation, and answers the BacteriaAnimViewDelegate
// messages. The pill and the needle (BacteriaPillView, NeedleView) are subclasses.
//
// Main thread only.
#pragma once

#include "animation/BacteriaGroupMember.h"
#include "animation/BacteriaMotion.h"
#include "animation/BacteriaMultiplyAnimation.h"
#include "animation/SoundAnimation.h"
#include "animation/TalkAnimation.h"
#include "animation/TouchS.h"
#include "platform/ui/ImageView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AQPlayer;
class AQPlayerFile;
class RestingImage;
class BacteriaAnimView;
class BacteriaPillView;

// The main screen's side. Every message defaults to doing nothing; a character whose pop
// ends without a delegate that removes it stays on screen, paused.
class BacteriaAnimViewDelegate {
  public:
    // The character has popped and is to leave the population.
    virtual void removeBacteria(BacteriaAnimView* character) { (void)character; }
    // The character splits: a new one is to be added next to it.
    virtual void addNewBacteria(BacteriaAnimView* parent) { (void)parent; }
    // A pop or a meal interrupts the population's talk or listen phase.
    virtual void pauseAndResetCurrentAnimation() {}

  protected:
    ~BacteriaAnimViewDelegate() = default;
};

// What a view is, where the motion step and the gestures treat them differently.
enum class BacteriaViewKind { Character, Pill, Needle };

class BacteriaAnimView : public plat::ImageView,
                         public BacteriaMultiplyAnimationDelegate,
                         public BacteriaGroupMember {
  public:
    using Population = std::vector<std::shared_ptr<BacteriaAnimView>>;
    using AnimationRef = std::shared_ptr<SoundAnimation>;

    static constexpr int kIdleAnimationCount = 5;
    static constexpr int kLaughLevels = 3;
    static constexpr int kSplitBusyUntilFrame = 8; // the split counts as splitting below this index

    // A new character at a random place, its animations loaded, paused, with `player` (not
    // owned; none = silent) for its sounds.
    static std::shared_ptr<BacteriaAnimView> animViewWithSoundPlayer(AQPlayer* player);
    ~BacteriaAnimView() override;

    virtual BacteriaViewKind kind() const { return BacteriaViewKind::Character; }
    std::shared_ptr<BacteriaAnimView> sharedView();

    // ---- Animation choice ----
    // Whether `animation` may start now (the decision rules).
    virtual bool canPlayAnimation(const AnimationRef& animation);
    // Starts `animation` when the rules allow it. Asking for a laugh counts as a tickle
    // whether or not the laugh starts.
    void playAnimation(const AnimationRef& animation) override;
    // Keeps `animation` as the one to play after the step when the rules allow it now.
    virtual void scheduleNextAnimation(const AnimationRef& animation);
    void playNextPendingAnimation();
    const AnimationRef& nextPendingAnimation() const { return nextPendingAnimation_; }
    virtual void playRandomAnimation();
    void playCrazyAnimation();
    AnimationRef getRandomEatAnimation();
    void playRandomEatAnimation();
    void playLaughAnimation();
    void playLaughAnimationWithSource(const std::shared_ptr<BacteriaAnimView>& source);
    // As playLaughAnimationWithSource, unless the source is this character.
    void spreadLaughAnimationWithSource(const std::shared_ptr<BacteriaAnimView>& source);
    // The second half of the split, from index 7, unpausing the character: how every
    // character enters the screen.
    void playNewbornMultiplyAnimation();

    // The shared idle countdown, run down once by every step of every character.
    virtual void checkIdleAnimations();
    static void resetIdleAnimations();
    static int32_t idleAnimationTimeout();
    static void setIdleAnimationTimeout(int32_t steps);

    // ---- Queries ----
    bool isLaughing() const;
    bool isBacteriaListening() const;
    bool isAnimationInProgress() const;
    // Eating, or splitting below frame index 8.
    bool isMultiplyInProgress() const;
    const AnimationRef& currentAnimation() const { return currAnimation_; }
    bool isLaughAnimation(const SoundAnimation* animation) const;
    bool isEatAnimation(const SoundAnimation* animation) const;
    bool isCrazyAnimation(const SoundAnimation* animation) const;
    bool isBumpAnimation(const SoundAnimation* animation) const;

    // ---- Pausing and ending ----
    // With true, pauses the current animation; the character then takes no animation.
    virtual void setAnimationsPaused(bool paused);
    bool animationsPaused() const { return animationsPaused_; }
    virtual void stopIdleAnimations();
    virtual void startIdleAnimations();
    // Asks the main screen to end the population's talk or listen phase.
    void stopAnimatingMain();
    // Forgets the current animation and shows the resting pose (not once popped).
    virtual void stopAnimatingAndReset();
    // The pop is over: paused for good, layer hidden in the take, the delegate told.
    void removeBacteria();
    // From the split animation at frame index 7.
    void duplicateBacteria() override;

    // ---- Engine messages ----
    void animationDidFinish(SoundAnimation& animation) override;
    bool answersAnimationPlaySound() const override { return true; }
    void animationPlaySound(const std::string& path) override;
    void animationStopSound();

    // ---- The take ----
    // None hides this character's layer from now on.
    void addImageToRecording(std::optional<std::string> path);
    void addStartImageToRecording();
    // The picture this view rests on between animations: the characters' resting pose,
    // unless the view has one of its own.
    plat::ImageRef animationStartImage() const;
    std::string animationStartImagePath() const;

    // ---- Touches ----
    void touchesBegan(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesMoved(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesEnded(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesCancelled(const plat::TouchSet& touches, const plat::Event& event) override;
    TouchS* getTouchByUITouch(const plat::Touch* touch);
    void doTouchesCleanup();
    // 0.2 s after a touch event began: unmoved fingers pop the character.
    void checkIfHitTouch();
    void playPopAnimation(const TouchS& record);
    const std::vector<TouchS>& touchesArray() const { return touchesArray_; }
    double lastTouchStartTime() const { return lastTouchStartTime_; }

    // ---- Motion ----
    // One 0.1 s step: the new velocity goes to newSpeed (speed is left for the neighbours
    // still to move this step), the view moves, and the bump or pop the step calls for is
    // kept in nextPendingAnimation.
    void moveBacteria(const Population& population, FloatPoint acceleration, const BacteriaPillView* pill);
    FloatPoint speed() const { return speed_; }
    void setSpeed(FloatPoint speed) { speed_ = speed; }
    FloatPoint newSpeed() const { return newSpeed_; }
    void setNewSpeed(FloatPoint speed) { newSpeed_ = speed; }
    static int32_t bacteriaDiameterSquared();
    static int32_t bacteriaRadiusAndPillSquared();

    // ---- Geometry ----
    // The body square in view coordinates, in screen coordinates for a view at `origin`,
    // and its centre there.
    plat::Rect bacteriaRelativeCoords() const;
    plat::Rect bacteriaCoords(plat::Point origin) const;
    plat::Point centerCoords(plat::Point origin) const;
    virtual plat::Rect getRandomPositionOnScreen();
    int32_t bacteriaDiameter() const { return bacteriaDiameter_; }
    void setBacteriaDiameter(int32_t diameter) { bacteriaDiameter_ = diameter; }
    int32_t bacteriaXOffset() const { return bacteriaXOffset_; }
    void setBacteriaXOffset(int32_t offset) { bacteriaXOffset_ = offset; }
    int32_t bacteriaYOffset() const { return bacteriaYOffset_; }
    void setBacteriaYOffset(int32_t offset) { bacteriaYOffset_ = offset; }
    int32_t bacteriaRadius() const { return bacteriaRadius_; }
    void setBacteriaRadius(int32_t radius) { bacteriaRadius_ = radius; }
    int32_t scrWidth() const { return scrWidth_; }
    int32_t scrHeight() const { return scrHeight_; }

    // ---- Accessors ----
    BacteriaAnimViewDelegate* delegate() const { return delegate_; }
    void setDelegate(BacteriaAnimViewDelegate* delegate) { delegate_ = delegate; } // not owned
    int32_t layerIndex() const { return layerIndex_; }
    void setLayerIndex(int32_t index) { layerIndex_ = index; }
    AQPlayer* audioPlayer() const { return audioPlayer_; }
    void setAudioPlayer(AQPlayer* player) { audioPlayer_ = player; } // not owned
    const std::shared_ptr<AQPlayerFile>& audioFile() const { return audioFile_; }
    std::shared_ptr<TalkAnimation> talkAnimation() const override { return talkAnimation_; }
    std::shared_ptr<SoundAnimation> listenAnimation() const override { return listenAnimation_; }
    bool wasPoped() const { return wasPoped_; }
    bool bumpAnimationInProgress() const { return bumpAnimationInProgress_; }
    // The character whose laughter this one passes on; none once that character is gone.
    std::shared_ptr<BacteriaAnimView> laughSource() const { return laughSource_.lock(); }
    void setLaughSource(const std::shared_ptr<BacteriaAnimView>& source) { laughSource_ = source; }
    double lastLaughTickle() const { return lastLaughTickle_; }
    double laughStartedAt() const { return laughStartedAt_; }

    // The animation sets, for the main screen and for tests.
    const std::vector<std::shared_ptr<BacteriaAnimation>>& idleAnimations() const { return idleAnimations_; }
    const std::vector<std::shared_ptr<BacteriaAnimation>>& eatAnimations() const { return eatAnimations_; }
    const std::vector<std::shared_ptr<BacteriaAnimation>>& laughAnimations() const {
        return laughAnimations_;
    }
    const std::vector<std::shared_ptr<BacteriaAnimation>>& crazyAnimations() const {
        return crazyAnimations_;
    }
    const std::shared_ptr<BacteriaAnimation>& animPop() const { return animPop_; }
    const std::shared_ptr<BacteriaMultiplyAnimation>& animMultiply() const { return animMultiply_; }
    const std::shared_ptr<BacteriaAnimation>& animBumpLeftRight() const { return animBumpLeftRight_; }
    const std::shared_ptr<BacteriaAnimation>& animBumpUpDown() const { return animBumpUpDown_; }

  protected:
    BacteriaAnimView();
    // Run by the factories once the object exists, so that subclasses' overrides apply.
    virtual void init();
    virtual void loadAnimations();
    // The geometry of the device's table, and the program-wide values that follow from it.
    void setCharacterGeometry();
    // Frames and view state for subclasses.
    void setCurrentAnimation(AnimationRef animation) { currAnimation_ = std::move(animation); }
    void setAnimationsPausedFlag(bool paused) { animationsPaused_ = paused; }
    void setMovementArea(int32_t width, int32_t height) { scrWidth_ = width, scrHeight_ = height; }
    std::vector<TouchS>& mutableTouches() { return touchesArray_; }
    // The throw speed of this kind of view.
    virtual int32_t throwSpeed() const;
    // The speed cap of this kind of view.
    virtual int32_t speedCap() const;
    // The pill's and the needle's resting picture; none for a character.
    virtual const RestingImage* ownRestingImage() const { return nullptr; }

  private:
    std::shared_ptr<BacteriaAnimation> makeAnimation(const std::string& folder,
                                                     std::optional<SoundAnimation::SoundNames> sounds);
    static bool contains(const std::vector<std::shared_ptr<BacteriaAnimation>>& set, const SoundAnimation* a);
    // Motion pieces.
    void collideWithNeighbours(const Population& population, plat::Point oldBody, plat::Point newBody,
                               FloatPoint& acc, bool& contact);

    AQPlayer* audioPlayer_ = nullptr;
    std::shared_ptr<AQPlayerFile> audioFile_; // shared with the player's mix list while it mixes
    std::vector<std::shared_ptr<BacteriaAnimation>> idleAnimations_;
    std::vector<std::shared_ptr<BacteriaAnimation>> eatAnimations_;
    std::vector<std::shared_ptr<BacteriaAnimation>> laughAnimations_;
    std::vector<std::shared_ptr<BacteriaAnimation>> crazyAnimations_;
    // One of this view's own animations, or none.
    AnimationRef currAnimation_;
    std::shared_ptr<BacteriaAnimation> animPop_;
    std::shared_ptr<BacteriaMultiplyAnimation> animMultiply_;
    std::shared_ptr<BacteriaAnimation> animBumpLeftRight_;
    std::shared_ptr<BacteriaAnimation> animBumpUpDown_;
    std::shared_ptr<TalkAnimation> talkAnimation_;
    std::shared_ptr<SoundAnimation> listenAnimation_;
    bool bumpAnimationInProgress_ = false;
    bool animationsPaused_ = true;
    bool wasPoped_ = false;
    BacteriaAnimViewDelegate* delegate_ = nullptr;
    FloatPoint speed_;
    FloatPoint newSpeed_;
    double lastTouchStartTime_ = 0.0;
    std::vector<TouchS> touchesArray_;
    double lastLaughTickle_ = 0.0;
    double laughStartedAt_ = 0.0;
    // Not owning: a character tickled by itself, or by one that has since popped, must not
    // be kept alive by it.
    std::weak_ptr<BacteriaAnimView> laughSource_;
    int32_t layerIndex_ = 0;
    int32_t scrWidth_ = 0;
    int32_t scrHeight_ = 0;
    AnimationRef nextPendingAnimation_;
    int32_t bacteriaDiameter_ = 0;
    int32_t bacteriaXOffset_ = 0;
    int32_t bacteriaYOffset_ = 0;
    int32_t bacteriaRadius_ = 0;
};
