#include "animation/BacteriaAnimView.h"

#include "animation/AnimationFrameRecorder.h"
#include "animation/BacteriaPillView.h"
#include "animation/RestingImage.h"
#include "audio/AQPlayer.h"
#include "audio/AQPlayerFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace {

// The device's table of character geometry.
struct CharacterGeometry {
    plat::Size viewSize;
    uint32_t originXRange, originYRange; // the origin is random modulo these
    int32_t xOffset, yOffset, diameter;
    int32_t areaWidth, areaHeight;
    float initialSpeed;
    int32_t pillReach; // added to the radius for the pill's contact distance
};

const CharacterGeometry& characterGeometry() {
    static const CharacterGeometry tablet{{273, 400}, 495, 504, 43, 161, 182, 768, 904, 20.0f, 50};
    static const CharacterGeometry phone{{137, 200}, 183, 215, 22, 78, 90, 320, 415, 5.0f, 25};
    return plat::Device::isTablet() ? tablet : phone;
}

// Program-wide values shared by all characters.
int32_t sIdleAnimationTimeout = 0;
int32_t sBacteriaDiameterSquared = 0;
int32_t sBacteriaRadiusAndPillSquared = 0;

constexpr const char* kHitTestAction = "checkIfHitTouch";

} // namespace

// ---------------------------------------------------------------------------------------
// Creation

BacteriaAnimView::BacteriaAnimView() = default;

// The sound is left to the player: its mix list shares it until it has played out.
BacteriaAnimView::~BacteriaAnimView() = default;

std::shared_ptr<BacteriaAnimView> BacteriaAnimView::animViewWithSoundPlayer(AQPlayer* player) {
    std::shared_ptr<BacteriaAnimView> view(new BacteriaAnimView());
    view->init();
    view->setAudioPlayer(player);
    return view;
}

std::shared_ptr<BacteriaAnimView> BacteriaAnimView::sharedView() {
    return std::static_pointer_cast<BacteriaAnimView>(shared_from_this());
}

void BacteriaAnimView::init() {
    setFrame(getRandomPositionOnScreen());
    loadAnimations();
    animationsPaused_ = true;
    bumpAnimationInProgress_ = false;
    setUserInteractionEnabled(true);
    setCharacterGeometry();
    sIdleAnimationTimeout = 0; // the first step after a creation plays an idle animation
    laughStartedAt_ = 0.0;
    touchesArray_.clear();
    touchesArray_.reserve(10);
}

void BacteriaAnimView::setCharacterGeometry() {
    const CharacterGeometry& g = characterGeometry();
    bacteriaXOffset_ = g.xOffset;
    bacteriaYOffset_ = g.yOffset;
    bacteriaDiameter_ = g.diameter;
    bacteriaRadius_ = g.diameter / 2;
    scrWidth_ = g.areaWidth;
    scrHeight_ = g.areaHeight;
    speed_ = FloatPoint{g.initialSpeed, g.initialSpeed};
    sBacteriaDiameterSquared = bacteriaDiameter_ * bacteriaDiameter_;
    const int32_t reach = bacteriaRadius_ + g.pillReach;
    sBacteriaRadiusAndPillSquared = reach * reach;
}

plat::Rect BacteriaAnimView::getRandomPositionOnScreen() {
    const CharacterGeometry& g = characterGeometry();
    const uint32_t x = plat::random32() % g.originXRange;
    const uint32_t y = plat::random32() % g.originYRange;
    return plat::Rect(plat::Point{double(x), double(y)}, g.viewSize);
}

std::shared_ptr<BacteriaAnimation>
BacteriaAnimView::makeAnimation(const std::string& folder, std::optional<SoundAnimation::SoundNames> sounds) {
    std::shared_ptr<BacteriaAnimation> animation =
        BacteriaAnimation::animationWithFolder(folder, std::move(sounds));
    animation->setIsCachedAnimation(true);
    animation->setDelegate(this);
    return animation;
}

void BacteriaAnimView::loadAnimations() {
    using Names = SoundAnimation::SoundNames;
    // The three blink entries are one animation, so blinking comes up three times as often.
    std::shared_ptr<BacteriaAnimation> blink = makeAnimation("blink", std::nullopt);
    idleAnimations_ = {blink, makeAnimation("lookLeftRight", std::nullopt), blink,
                       makeAnimation("sway", std::nullopt), blink};
    animBumpUpDown_ = makeAnimation("bumpUpDown", std::nullopt);
    animBumpLeftRight_ = makeAnimation("bumpLeftRight", std::nullopt);
    laughAnimations_ = {makeAnimation("laugh", Names{"laugh", "smeh"}),
                        makeAnimation("laughGiggle", Names{"laugh2"}),
                        makeAnimation("laughGuffaw", Names{"laugh3", "krohotanje"})};
    const Names crazySounds{"crazy_1", "crazy_1_alt", "crazy_1_alt2"};
    crazyAnimations_ = {makeAnimation("crazy1", crazySounds), makeAnimation("crazy2", crazySounds)};
    animPop_ = makeAnimation("explode", Names{"explode", "explode2"});
    eatAnimations_ = {makeAnimation("eatPinkDonut", Names{"eat2"}),
                      makeAnimation("eatOrangeDonut", Names{"eat2"}),
                      makeAnimation("eatBrownDonut", Names{"eat2"})};

    animMultiply_ = BacteriaMultiplyAnimation::animationWithFolder("multiply", Names{"multiply"});
    animMultiply_->setIsCachedAnimation(true);
    animMultiply_->setDelegate(this);
    if (!animMultiply_->images().empty()) {
        // The split ends on its last frame held for two more ticks.
        animMultiply_->extendAnimationAtEndWithFrame(animMultiply_->images().back(), 2);
        // Its first frame is every character's resting pose.
        SoundAnimation::setAnimationStartImagePath(animMultiply_->images().front());
    }

    talkAnimation_ = TalkAnimation::createWithImagesType(true);
    talkAnimation_->setIsCachedAnimation(true);
    listenAnimation_ =
        SoundAnimation::createWithFolder(SoundAnimation::kListenFolderName, std::nullopt, true);
    listenAnimation_->setRepeatCount(0);
    listenAnimation_->setIsCachedAnimation(true);
}

// ---------------------------------------------------------------------------------------
// Which animation is this: by identity with this character's own sets.

bool BacteriaAnimView::contains(const std::vector<std::shared_ptr<BacteriaAnimation>>& set,
                                const SoundAnimation* a) {
    if (!a) return false;
    return std::any_of(set.begin(), set.end(), [a](const auto& entry) { return entry.get() == a; });
}

bool BacteriaAnimView::isLaughAnimation(const SoundAnimation* a) const {
    return contains(laughAnimations_, a);
}
bool BacteriaAnimView::isEatAnimation(const SoundAnimation* a) const {
    return contains(eatAnimations_, a);
}
bool BacteriaAnimView::isCrazyAnimation(const SoundAnimation* a) const {
    return contains(crazyAnimations_, a);
}

bool BacteriaAnimView::isBumpAnimation(const SoundAnimation* a) const {
    return a && (a == animBumpLeftRight_.get() || a == animBumpUpDown_.get());
}

// ---------------------------------------------------------------------------------------
// Animation choice

bool BacteriaAnimView::canPlayAnimation(const AnimationRef& animation) {
    const SoundAnimation* a = animation.get();
    const SoundAnimation* cur = currAnimation_.get();
    const bool curRunning = cur && !cur->animationPaused();

    if (animationsPaused_) return false;
    if (isCrazyAnimation(a)) return !wasPoped_;
    if (wasPoped_) return false;
    if (curRunning && isCrazyAnimation(cur)) return false;
    if (a && a == listenAnimation_.get() && !(isEatAnimation(cur) || (cur && cur == animMultiply_.get())))
        return true;
    if (cur && cur->animationPaused()) return true; // finished or stopped
    if (isLaughAnimation(a)) return false;          // a laugh waits for the current animation to end
    if (isBumpAnimation(a) &&
        (isLaughAnimation(cur) || (cur && (cur == listenAnimation_.get() || cur == talkAnimation_.get()))))
        return false;
    if (isMultiplyInProgress()) return false;
    if (!isBumpAnimation(a)) return true;
    return !isBumpAnimation(cur);
}

void BacteriaAnimView::playAnimation(const AnimationRef& animation) {
    if (!animation) return;
    const SoundAnimation* a = animation.get();
    if (isLaughAnimation(a)) lastLaughTickle_ = plat::now();
    if (!canPlayAnimation(animation)) return;

    if (a == animPop_.get()) wasPoped_ = true;
    const SoundAnimation* cur = currAnimation_.get();
    if (cur && (cur == talkAnimation_.get() || cur == listenAnimation_.get()) &&
        (a == animPop_.get() || isEatAnimation(a)))
        stopAnimatingMain(); // the main screen resets the talk or listen phase, forgetting cur
    if (isLaughAnimation(a) && !isLaughAnimation(currAnimation_.get())) laughStartedAt_ = plat::now();
    if (isBumpAnimation(a)) bumpAnimationInProgress_ = true;
    if (currAnimation_) currAnimation_->setAnimationPaused(true);
    animationStopSound();

    currAnimation_ = animation;
    animation->setLayerIndex(layerIndex_);
    animation->play(std::static_pointer_cast<plat::ImageView>(shared_from_this()));
}

void BacteriaAnimView::scheduleNextAnimation(const AnimationRef& animation) {
    if (animation && canPlayAnimation(animation)) nextPendingAnimation_ = animation;
}

void BacteriaAnimView::playNextPendingAnimation() {
    if (nextPendingAnimation_) playAnimation(nextPendingAnimation_);
}

void BacteriaAnimView::playRandomAnimation() {
    if (idleAnimations_.empty()) return;
    if (!currAnimation_) {
        playAnimation(idleAnimations_.front());
        return;
    }
    const uint32_t draw = plat::random32();
    playAnimation(idleAnimations_[draw % kIdleAnimationCount]);
}

void BacteriaAnimView::playCrazyAnimation() {
    if (crazyAnimations_.empty()) return;
    const uint32_t draw = plat::random32();
    playAnimation(crazyAnimations_[draw % crazyAnimations_.size()]);
}

BacteriaAnimView::AnimationRef BacteriaAnimView::getRandomEatAnimation() {
    if (eatAnimations_.empty()) return nullptr;
    const uint32_t draw = plat::random32();
    return eatAnimations_[draw % eatAnimations_.size()];
}

void BacteriaAnimView::playRandomEatAnimation() {
    playAnimation(getRandomEatAnimation());
}

void BacteriaAnimView::playLaughAnimation() {
    if (!laughAnimations_.empty()) playAnimation(laughAnimations_.front());
}

void BacteriaAnimView::playLaughAnimationWithSource(const std::shared_ptr<BacteriaAnimView>& source) {
    laughSource_ = source;
    playLaughAnimation();
}

void BacteriaAnimView::spreadLaughAnimationWithSource(const std::shared_ptr<BacteriaAnimView>& source) {
    if (source.get() != this) playLaughAnimationWithSource(source);
}

void BacteriaAnimView::playNewbornMultiplyAnimation() {
    animationsPaused_ = false;
    animMultiply_->setReproduce(false);
    animMultiply_->setCurrentFrame(BacteriaMultiplyAnimation::kSplitFrame);
    animMultiply_->setSkipFrames(true);
    playAnimation(animMultiply_);
}

void BacteriaAnimView::animationDidFinish(SoundAnimation& animation) {
    // The delegate may drop this character from the population below.
    std::shared_ptr<BacteriaAnimView> keepAlive = sharedView();
    if (animationsPaused_) return;
    const SoundAnimation* a = &animation;
    if (a == animPop_.get()) {
        removeBacteria();
        return;
    }
    if (isEatAnimation(a))
        playAnimation(animMultiply_);
    else if (isBumpAnimation(a))
        bumpAnimationInProgress_ = false;

    // Tickled or infected during the last 0.2 s: the laughter escalates 0 -> 1 -> 2 -> 2.
    if (plat::now() - lastLaughTickle_ < bacteria::kLaughEscalationWindow &&
        laughAnimations_.size() == kLaughLevels) {
        if (a == laughAnimations_[0].get())
            playAnimation(laughAnimations_[1]);
        else if (a == laughAnimations_[1].get() || a == laughAnimations_[2].get())
            playAnimation(laughAnimations_[2]);
    }

    setImage(animationStartImage());
    addStartImageToRecording();
    resetIdleAnimations();
}

// ---------------------------------------------------------------------------------------
// Idle countdown

void BacteriaAnimView::checkIdleAnimations() {
    --sIdleAnimationTimeout;
    if (sIdleAnimationTimeout >= 0) return;
    resetIdleAnimations();
    if (!currAnimation_ || currAnimation_->animationPaused()) playRandomAnimation();
}

void BacteriaAnimView::resetIdleAnimations() {
    const uint32_t draw = plat::random32();
    sIdleAnimationTimeout = 10 + int32_t(draw % 30);
}

int32_t BacteriaAnimView::idleAnimationTimeout() {
    return sIdleAnimationTimeout;
}
void BacteriaAnimView::setIdleAnimationTimeout(int32_t steps) {
    sIdleAnimationTimeout = steps;
}
int32_t BacteriaAnimView::bacteriaDiameterSquared() {
    return sBacteriaDiameterSquared;
}
int32_t BacteriaAnimView::bacteriaRadiusAndPillSquared() {
    return sBacteriaRadiusAndPillSquared;
}

// ---------------------------------------------------------------------------------------
// Queries

bool BacteriaAnimView::isLaughing() const {
    return currAnimation_ && isLaughAnimation(currAnimation_.get()) && !currAnimation_->animationPaused();
}

bool BacteriaAnimView::isBacteriaListening() const {
    return currAnimation_ && currAnimation_ == listenAnimation_;
}

bool BacteriaAnimView::isAnimationInProgress() const {
    return currAnimation_ && !currAnimation_->animationPaused();
}

bool BacteriaAnimView::isMultiplyInProgress() const {
    if (!isAnimationInProgress()) return false;
    if (isEatAnimation(currAnimation_.get())) return true;
    return currAnimation_.get() == animMultiply_.get() &&
           animMultiply_->currentFrame() < kSplitBusyUntilFrame;
}

// ---------------------------------------------------------------------------------------
// Pausing and ending

void BacteriaAnimView::setAnimationsPaused(bool paused) {
    if (paused && currAnimation_) currAnimation_->setAnimationPaused(true);
    animationsPaused_ = paused;
}

void BacteriaAnimView::stopIdleAnimations() {
    animationsPaused_ = true;
}

void BacteriaAnimView::startIdleAnimations() {
    animationsPaused_ = false;
    playRandomAnimation();
}

void BacteriaAnimView::stopAnimatingMain() {
    if (delegate_) delegate_->pauseAndResetCurrentAnimation();
}

void BacteriaAnimView::stopAnimatingAndReset() {
    if (wasPoped_) return;
    if (currAnimation_) currAnimation_->setAnimationPaused(true);
    currAnimation_.reset();
    setImage(animationStartImage());
    addStartImageToRecording();
}

void BacteriaAnimView::removeBacteria() {
    std::shared_ptr<BacteriaAnimView> keepAlive = sharedView();
    if (currAnimation_) currAnimation_->setAnimationPaused(true);
    stopIdleAnimations();
    addImageToRecording(std::nullopt);
    if (delegate_) delegate_->removeBacteria(this);
}

void BacteriaAnimView::duplicateBacteria() {
    if (delegate_) delegate_->addNewBacteria(this);
}

// ---------------------------------------------------------------------------------------
// Sound and the take

void BacteriaAnimView::animationPlaySound(const std::string& path) {
    if (!audioPlayer_) return;
    animationStopSound();
    audioFile_ = AQPlayerFile::initWithPath(path);
    audioPlayer_->AddFile(audioFile_);
}

void BacteriaAnimView::animationStopSound() {
    if (audioFile_ && audioPlayer_) audioPlayer_->RemoveFile(audioFile_);
    audioFile_.reset();
}

void BacteriaAnimView::addImageToRecording(std::optional<std::string> path) {
    if (AnimationFrameRecorder* take = AnimationFrameRecorder::installed())
        take->addImageAtLayer(std::move(path), layerIndex_, frame().origin, 1.0f, 0.0);
}

void BacteriaAnimView::addStartImageToRecording() {
    addImageToRecording(animationStartImagePath());
}

plat::ImageRef BacteriaAnimView::animationStartImage() const {
    const RestingImage* own = ownRestingImage();
    return own ? own->image() : SoundAnimation::animationStartImage();
}

std::string BacteriaAnimView::animationStartImagePath() const {
    const RestingImage* own = ownRestingImage();
    return own ? own->path() : SoundAnimation::animationStartImagePath();
}

// ---------------------------------------------------------------------------------------
// Touches

int32_t BacteriaAnimView::throwSpeed() const {
    return bacteria::characterThrowSpeed();
}

void BacteriaAnimView::touchesBegan(const plat::TouchSet& touches, const plat::Event&) {
    lastTouchStartTime_ = plat::now();
    if (touchesArray_.size() > bacteria::kTouchRecordsKept) touchesArray_.clear();
    for (const plat::Touch* touch : touches) {
        TouchS record;
        record.setStartTime(lastTouchStartTime_);
        record.setStartPoint(touch->locationInView(this));
        record.setLastPoint(record.startPoint());
        record.setOrigTouch(touch);
        record.setLastFlick(plat::now());
        record.setLastDirection(plat::Point{});
        touchesArray_.push_back(record);
    }
    // One hit test per touch event. It does not keep the view alive: a view that has left
    // the screen has nothing left to pop.
    std::weak_ptr<BacteriaAnimView> weakSelf = sharedView();
    plat::RunLoop::main().performAfterDelay(this, kHitTestAction, {}, bacteria::kHitTestDelay, [weakSelf] {
        if (std::shared_ptr<BacteriaAnimView> self = weakSelf.lock()) self->checkIfHitTouch();
    });
}

void BacteriaAnimView::checkIfHitTouch() {
    if (animationsPaused_) {
        touchesArray_.clear();
        return;
    }
    for (size_t i = touchesArray_.size(); i-- > 0;) {
        if (i >= touchesArray_.size() || touchesArray_[i].didMove()) continue;
        const TouchS record = touchesArray_[i];
        touchesArray_.erase(touchesArray_.begin() + long(i));
        playPopAnimation(record);
    }
}

void BacteriaAnimView::playPopAnimation(const TouchS& record) {
    if (bacteriaRelativeCoords().contains(record.startPoint())) playAnimation(animPop_);
}

TouchS* BacteriaAnimView::getTouchByUITouch(const plat::Touch* touch) {
    for (TouchS& record : touchesArray_)
        if (record.follows(touch) && !record.removeFlag()) return &record;
    return nullptr;
}

void BacteriaAnimView::doTouchesCleanup() {
    for (size_t i = touchesArray_.size(); i-- > 0;)
        if (touchesArray_[i].removeFlag()) touchesArray_.erase(touchesArray_.begin() + long(i));
}

void BacteriaAnimView::touchesMoved(const plat::TouchSet& touches, const plat::Event&) {
    std::shared_ptr<BacteriaAnimView> self = sharedView();
    for (const plat::Touch* touch : touches) {
        const plat::Point p = touch->locationInView(this);
        TouchS* r = getTouchByUITouch(touch);
        if (!r) continue;
        const double now = plat::now();
        if (now - r->startTime() < bacteria::kMoveIgnoredFor) continue;
        if (int32_t(pointDistanceSquared(p, r->startPoint())) <= bacteria::kTapRadiusSquared)
            continue; // a tap
        r->setDidMove(true);

        const float dx = float(p.x - r->startPoint().x);
        const float dy = float(p.y - r->startPoint().y);
        const plat::Point last = r->lastDirection();
        const bool reversal = dx * float(last.x) < 0.0f || dy * float(last.y) < 0.0f;
        // The last point stays at the start: this is a throw whenever the finger moved on
        // both axes without turning.
        const bool isThrow = float(p.x - r->lastPoint().x) * dx > 0.0f &&
                             float(p.y - r->lastPoint().y) * dy != 0.0f && !reversal;
        if (isThrow) {
            speed_ = normalizeVector(FloatPoint{dx, dy}, throwSpeed());
            r->setLastFlick(now);
        } else if (now - r->lastFlick() > bacteria::kTickleAfterThrow || reversal) {
            playLaughAnimationWithSource(self);
        }
        r->setLastDirection(plat::Point{dx, dy});
    }
    doTouchesCleanup();
}

void BacteriaAnimView::touchesEnded(const plat::TouchSet& touches, const plat::Event&) {
    std::shared_ptr<BacteriaAnimView> self = sharedView();
    for (const plat::Touch* touch : touches) {
        TouchS* r = getTouchByUITouch(touch);
        if (r && !r->didMove()) {
            const TouchS record = *r;
            r->setRemoveFlag(true);
            playPopAnimation(record);
            continue;
        }
        // A missing record counts as a throw long ago.
        if (!r || plat::now() - r->lastFlick() > bacteria::kTickleAfterThrow)
            playLaughAnimationWithSource(self);
        if (r) r->setRemoveFlag(true);
    }
    doTouchesCleanup();
}

void BacteriaAnimView::touchesCancelled(const plat::TouchSet& touches, const plat::Event& event) {
    touchesEnded(touches, event);
}

// ---------------------------------------------------------------------------------------
// Geometry

plat::Rect BacteriaAnimView::bacteriaRelativeCoords() const {
    return plat::Rect(bacteriaXOffset_, bacteriaYOffset_, bacteriaDiameter_, bacteriaDiameter_);
}

plat::Rect BacteriaAnimView::bacteriaCoords(plat::Point origin) const {
    return bacteriaRelativeCoords().offsetBy(origin.x, origin.y);
}

plat::Point BacteriaAnimView::centerCoords(plat::Point origin) const {
    return plat::Point{origin.x + bacteriaXOffset_ + bacteriaRadius_,
                       origin.y + bacteriaYOffset_ + bacteriaRadius_};
}

// ---------------------------------------------------------------------------------------
// Motion

int32_t BacteriaAnimView::speedCap() const {
    return bacteria::characterSpeedCap();
}

namespace {

// One axis of the step: the wall, or friction. Returns the new coordinate.
double moveAlongAxis(double origin, double body, int32_t diameter, int32_t offset, int32_t area, float& speed,
                     int32_t kick, bool& hitWall) {
    const float v = speed;
    if (body + diameter + v >= area) {
        speed = v < bacteria::kWallKickBelow ? float(-kick) : calcNewSpeed(-v);
        hitWall = true;
        return area - diameter - offset;
    }
    if (body + v <= 0) {
        speed = -v < bacteria::kWallKickBelow ? float(kick) : calcNewSpeed(-v);
        hitWall = true;
        return -offset;
    }
    speed = calcNewSpeed(v);
    return origin + v;
}

} // namespace

void BacteriaAnimView::moveBacteria(const Population& population, FloatPoint acceleration,
                                    const BacteriaPillView* pill) {
    nextPendingAnimation_.reset();
    newSpeed_ = speed_;
    const plat::Point origin = frame().origin;
    const plat::Point body{origin.x + bacteriaXOffset_, origin.y + bacteriaYOffset_};
    const int32_t d = bacteriaDiameter_;
    const uint32_t kickDraw = plat::random32();
    const int32_t kick = int32_t(kickDraw % 3) + 1;
    const int32_t cap = speedCap();

    bool hitSide = false, hitEnd = false;
    const double newX =
        moveAlongAxis(origin.x, body.x, d, bacteriaXOffset_, scrWidth_, newSpeed_.x, kick, hitSide);
    if (hitSide) scheduleNextAnimation(animBumpLeftRight_);
    const double newY =
        moveAlongAxis(origin.y, body.y, d, bacteriaYOffset_, scrHeight_, newSpeed_.y, kick, hitEnd);
    if (hitEnd) scheduleNextAnimation(animBumpUpDown_);

    if (kind() == BacteriaViewKind::Character) {
        const plat::Point newBody{newX + bacteriaXOffset_, newY + bacteriaYOffset_};
        FloatPoint acc = newSpeed_;
        bool contact = false;
        collideWithNeighbours(population, body, newBody, acc, contact);
        if (pill) {
            const plat::Point centre = centerCoords(plat::Point{newX, newY});
            const plat::Point pillCentre = pill->centerCoords(pill->frame().origin);
            if (pointDistanceSquared(centre, pillCentre) < float(sBacteriaRadiusAndPillSquared))
                scheduleNextAnimation(animPop_);
        }
        if (contact && acc.x != 0.0f && acc.y != 0.0f) newSpeed_ = acc;
    }

    newSpeed_ = applyTilt(newSpeed_, acceleration, plat::Device::isTablet(), plat::currentDeviceOrientation(),
                          plat::Application::sharedApplication().statusBarOrientation());
    // Only components above +cap are compared: a fast move to the left or up is not capped.
    if (newSpeed_.x > float(cap) || newSpeed_.y > float(cap)) newSpeed_ = normalizeVector(newSpeed_, cap);

    const plat::Point newOrigin{newX, newY};
    setFrame(plat::Rect(newOrigin, frame().size));
    if (!isAnimationInProgress() && !(newOrigin == origin)) addStartImageToRecording();
    checkIdleAnimations();
}

void BacteriaAnimView::collideWithNeighbours(const Population& population, plat::Point oldBody,
                                             plat::Point newBody, FloatPoint& acc, bool& contact) {
    const bool laughing = isLaughing();
    const int32_t d = bacteriaDiameter_;
    const float diameterSquared = float(sBacteriaDiameterSquared);
    for (const std::shared_ptr<BacteriaAnimView>& other : population) {
        if (!other || other.get() == this) continue;
        // Neighbours earlier in the list have already moved this step.
        const plat::Point otherBody{other->frame().origin.x + bacteriaXOffset_,
                                    other->frame().origin.y + bacteriaYOffset_};
        const float dx = float(newBody.x - otherBody.x);
        const float dy = float(newBody.y - otherBody.y);
        const float distSquared = dx * dx + dy * dy;
        if (distSquared < diameterSquared) {
            const float oldDx = float(oldBody.x - otherBody.x);
            const float oldDy = float(oldBody.y - otherBody.y);
            if (oldDx * oldDx + oldDy * oldDy < diameterSquared) {
                // Still overlapping from before: push away by the remaining overlap.
                FloatPoint push{(dx > 0 ? float(d) : float(-d)) - dx, (dy > 0 ? float(d) : float(-d)) - dy};
                push = normalizeVector(push, speedCap());
                acc = FloatPoint{acc.x + push.x, acc.y + push.y};
            } else {
                const FloatPoint otherSpeed = other->speed();
                const std::optional<CollisionVelocities> after =
                    collision2Ds(dx, dy, otherSpeed.x, otherSpeed.y, newSpeed_.x, newSpeed_.y);
                acc = after ? FloatPoint{after->vx2, after->vy2} : FloatPoint{};
            }
            if (std::fabs(dx) < std::fabs(oldDx))
                scheduleNextAnimation(animBumpLeftRight_); // they came closer side by side
            else
                scheduleNextAnimation(animBumpUpDown_);
            contact = true;
        }
        if (laughing && plat::now() - laughStartedAt_ > bacteria::kLaughSpreadAfter &&
            float(bacteria::kLaughSpreadFactor) * diameterSquared > distSquared) {
            std::shared_ptr<BacteriaAnimView> source = laughSource_.lock();
            if (source && source->isLaughing())
                other->spreadLaughAnimationWithSource(source);
            else
                laughSource_.reset(); // the laughter has died out at its source
        }
    }
}
