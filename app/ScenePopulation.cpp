/*
 * Keeps the screen's list of character views and runs the repeating motion step over them.
 * startMotion schedules a repeating main-loop timer that calls updateBacteriaPositions every
 * kMotionStep, and stopMotion, which the destructor also runs, ends it. Each step that is not
 * paused wraps the needle check, the pill's move and the characters' moves in one view-animation
 * block, then plays each character's queued animation and sets the donut button from
 * bacteriaCount. addNewBacteria and removeBacteria grow and shrink the list, keep the chorus voice
 * count equal to its size, and start or stop audio recording. The extinction time that
 * removeBacteria stores gates the respawn in the motion step, and the tilt that accelerometer
 * stores feeds every step.
 */
#include "app/ScenePopulation.h"

#include "animation/BacteriaPillView.h"
#include "animation/NeedleView.h"
#include "app/MumbletViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewAnimation.h"
#include "recording/AnimRecording.h"

#include <algorithm>
#include <cmath>

namespace {

// A uniform value in [0, 1). The largest 32-bit values would round up to 1 as a float.
float randomFloat() {
    // The product is formed in double, so every 32-bit value maps below 1 there; only the float
    // conversion can reach 1, and std::min then clamps to the largest float under 1.
    const float value = static_cast<float>(static_cast<double>(plat::random32()) * 0x1p-32);
    return std::min(value, std::nextafter(1.0f, 0.0f));
}

// A value in [a, b), negated half of the time. Rounding to float must not reach b either.
float randomFloatWithRange(float a, float b) {
    // A reversed range returns b and an empty range returns a, neither with a random sign.
    if (b < a) return b;
    if (a == b) return a;
    // For example, with a 0.6, b 1.0 and a draw of 0.5, the value is 0.8, which the sign bit then
    // keeps or negates.
    const float value = std::min(a + (b - a) * randomFloat(), std::nextafter(b, a));
    // The sign comes from the low bit of a separate draw, so it is independent of the magnitude.
    const bool negate = (plat::random32() & 1u) != 0;
    return negate ? -value : value;
}

} // namespace

// Holds only a reference, so the screen must outlive this object.
ScenePopulation::ScenePopulation(MumbletViewController& screen) : screen_(screen) {}

ScenePopulation::~ScenePopulation() {
    // Invalidating here keeps the timer's callback, which captures this, from firing on a
    // destroyed object.
    stopMotion();
}

// The two components are drawn independently: a draw of 0.75 for x gives 3.0 or -3.0, so each
// component's magnitude stays from 2.4 up to just under 4.0.
FloatPoint ScenePopulation::rndVector() {
    const float x = 4.0f * randomFloatWithRange(0.6f, 1.0f);
    const float y = 4.0f * randomFloatWithRange(0.6f, 1.0f);
    return {x, y};
}

// Tags restart at 0, so the first two get 0 and 1; the views are only created here, not added to
// the scene.
void ScenePopulation::loadFirstCharacters(BacteriaAnimViewDelegate* delegate) {
    bacteriaId_ = 0;
    arrBacteria_.clear();
    for (int i = 0; i < 2; ++i) {
        auto character = BacteriaAnimView::animViewWithSoundPlayer(nullptr);
        character->setDelegate(delegate);
        character->setTag(bacteriaId_++);
        arrBacteria_.push_back(std::move(character));
    }
}

void ScenePopulation::startMotion() {
    // The callback captures this, which is why the destructor stops the timer.
    positionTimer_ = plat::RunLoop::main().scheduleTimer(MumbletViewController::kMotionStep, true,
                                                         [this](plat::Timer&) { updateBacteriaPositions(); });
}

void ScenePopulation::stopMotion() {
    // Safe to call with no timer: both steps check or tolerate an empty pointer.
    if (positionTimer_) positionTimer_->invalidate();
    positionTimer_.reset();
}

void ScenePopulation::updateBacteriaPositions() {
    // The scene stands still while the characters listen during a take.
    if (screen_.animationsPaused() || isRecordingAndListeningInProgress()) return;
    // One linear block lasting a single step; starting from the current state lets a move that is
    // still in flight continue from where the view is now.
    plat::ViewAnimation::beginAnimations();
    plat::ViewAnimation::setAnimationDuration(MumbletViewController::kMotionStep);
    plat::ViewAnimation::setAnimationRepeatCount(1);
    plat::ViewAnimation::setAnimationRepeatAutoreverses(false);
    plat::ViewAnimation::setAnimationBeginsFromCurrentState(true);
    plat::ViewAnimation::setAnimationCurve(plat::AnimationCurve::Linear);

    // The needle goes once its own animation has finished.
    if (screen_.needleView() && screen_.needleView()->animationFinished()) screen_.removeNeedle();
    if (const std::shared_ptr<BacteriaPillView>& pill = screen_.pillView()) {
        // A pill older than kPillLifetime is removed; otherwise it moves with the tilt and takes
        // the speed its move computed.
        if (plat::now() - pill->creationTime() > MumbletViewController::kPillLifetime) {
            screen_.removePill();
        } else {
            pill->movePillWithAcceleration(currentAcceleration_);
            pill->setSpeed(pill->newSpeed());
        }
    }

    // Every step of one tick uses the speeds of the tick before.
    const BacteriaAnimView::Population population = arrBacteria_;
    // The loops walk a copy, so a change to arrBacteria_ during a move cannot invalidate their
    // iterators; no speed is committed until every move has run.
    for (const auto& character : population)
        character->moveBacteria(population, currentAcceleration_, screen_.pillView().get());
    for (const auto& character : population)
        character->setSpeed(character->newSpeed());

    // The respawn happens only when the list is empty and kRespawnDelay has passed since the last
    // character went; the newcomer has no parent.
    if (areBacteriasExtincted() &&
        plat::now() - lastBacteriaExtinction_ > MumbletViewController::kRespawnDelay) {
        screen_.addNewBacteria(nullptr);
        screen_.startAudioRecording();
    }
    plat::ViewAnimation::commitAnimations();

    // A fresh copy is taken because the respawn above may have added a character.
    const BacteriaAnimView::Population moved = arrBacteria_;
    for (const auto& character : moved)
        character->playNextPendingAnimation();

    // At the limit the button keeps its state: the donut press itself disabled it.
    const int32_t count = bacteriaCount();
    // A count from 1 up to one below the maximum enables the button and 0 disables it; a count at
    // the maximum or above leaves it unchanged.
    if (count > 0 && count < MumbletViewController::maxAvailableBacterias())
        screen_.enableBacteriaMultiplyButton(true);
    else if (count == 0)
        screen_.enableBacteriaMultiplyButton(false);
}

// Tags come from a counter that only grows, so a tag is never reused after a removal.
void ScenePopulation::addNewBacteria(BacteriaAnimView* parent, BacteriaAnimViewDelegate* delegate) {
    auto character = BacteriaAnimView::animViewWithSoundPlayer(nullptr);
    character->setTag(bacteriaId_++);
    // With a parent, the child starts on the parent's frame; without one, its frame is left as
    // created.
    if (parent) character->setFrame(parent->frame());
    character->setDelegate(delegate);
    // For example, a child speed of (3.0, -2.8) gives the parent (-3.0, 2.8).
    const FloatPoint speed = rndVector();
    character->setSpeed(speed);
    // Parent and child fly apart.
    if (parent) parent->setSpeed({-speed.x, -speed.y});
    // The character joins the list before it is shown, so the voice count updated while showing it
    // already includes it.
    arrBacteria_.push_back(character);
    addBacteriaViewToAnimationView(character);
    screen_.startAudioRecording();
}

void ScenePopulation::removeBacteria(BacteriaAnimView* character) {
    // Only the first matching entry is erased; the view is still detached when it is not in the
    // list.
    const auto found = std::find_if(arrBacteria_.begin(), arrBacteria_.end(),
                                    [character](const auto& c) { return c.get() == character; });
    // The delegate is cleared first, so the view stops reporting before it leaves the scene.
    character->setDelegate(nullptr);
    character->removeFromSuperview();
    if (found != arrBacteria_.end()) arrBacteria_.erase(found);
    updateBacteriaVoicesCount();
    // When the last character goes, the time is recorded for the respawn delay and recording
    // stops.
    if (areBacteriasExtincted()) {
        lastBacteriaExtinction_ = plat::now();
        screen_.stopAudioRecording();
    }
}

void ScenePopulation::addBacteriaViewToAnimationView(const std::shared_ptr<BacteriaAnimView>& character) {
    const std::shared_ptr<plat::ImageView>& scene = screen_.myAnimatedView();
    // Nothing happens for a view already in a superview or when there is no scene.
    if (character->superview() || !scene) return;
    character->setLayerIndex(getNewLayerIndex());
    scene->addSubview(character);
    scene->bringSubviewToFront(character.get());
    // Re-raising the pill and needle keeps them above the new character.
    updateSubviewOrder();
    // The audio player is attached only when the screen has an audio controller.
    if (SpeakHereController* audio = screen_.audioController()) character->setAudioPlayer(&audio->player());
    character->playNewbornMultiplyAnimation();
    updateBacteriaVoicesCount();
}

int32_t ScenePopulation::getNewLayerIndex() const {
    // The search always ends: n characters use at most n layers, so one of 1 to n+1 is free. For
    // example, layers 1, 2 and 4 in use give 3.
    for (int32_t layer = 1;; ++layer) {
        const bool used = std::any_of(arrBacteria_.begin(), arrBacteria_.end(),
                                      [layer](const auto& c) { return c->layerIndex() == layer; });
        if (!used) return layer;
    }
}

int32_t ScenePopulation::bacteriaCount() const {
    // For example, three characters, one popped and one splitting, give 2 + 1 = 3.
    int32_t count = 0;
    for (const auto& character : arrBacteria_) {
        if (!character->wasPoped()) ++count;
        if (character->isMultiplyInProgress()) ++count;
    }
    return count;
}

void ScenePopulation::updateBacteriaVoicesCount() {
    if (SpeakHereController* audio = screen_.audioController())
        audio->setVoicesCount(static_cast<int>(arrBacteria_.size()));
}

void ScenePopulation::updateSubviewOrder() {
    const std::shared_ptr<plat::ImageView>& scene = screen_.myAnimatedView();
    if (!scene) return;
    if (screen_.pillView()) scene->bringSubviewToFront(screen_.pillView().get());
    // The needle is raised last, so it ends up above the pill.
    if (screen_.needleView()) scene->bringSubviewToFront(screen_.needleView().get());
}

bool ScenePopulation::isRecordingAndListeningInProgress() const {
    // The recording check comes first, so the characters are not scanned when no take is
    // recording.
    if (!AnimRecording::sharedRecording().isRecording()) return false;
    for (const auto& character : arrBacteria_)
        if (character->isBacteriaListening()) return true;
    return false;
}

void ScenePopulation::setAnimationsActive(bool active) {
    // Removing a popped character changes the list: walk copies.
    const BacteriaAnimView::Population population = arrBacteria_;
    for (const auto& character : population) {
        character->setAnimationsPaused(!active);
        character->setHidden(!active);
        if (active) character->playRandomAnimation();
    }
    // Popped characters are removed only after every character has been paused or shown.
    const BacteriaAnimView::Population remaining = arrBacteria_;
    for (const auto& character : remaining)
        if (character->wasPoped()) character->removeBacteria();
}

void ScenePopulation::accelerometer(plat::Accelerometer&, const plat::Acceleration& acceleration) {
    // Only x and y are kept, narrowed from double to float.
    currentAcceleration_ = {static_cast<float>(acceleration.x), static_cast<float>(acceleration.y)};
}
