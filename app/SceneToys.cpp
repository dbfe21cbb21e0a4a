/*
 * Handles the screen's three toy buttons and owns the pill and needle views. The donut picks a
 * random character that is neither popped nor splitting and can play an eat animation, then always
 * disables the button, which the motion step enables again. The pill and needle are created at
 * most once at a time, added to the screen's scene and report to the shared delegate; removePill
 * and removeNeedle detach and drop them, so the next touch can make a new one. The needle also
 * stops listening and schedules the frenzy on the screen after kNeedleFrenzyDelay. Each touch
 * first cancels a character's listening during a recording.
 */
#include "app/SceneToys.h"

#include "animation/BacteriaPillView.h"
#include "animation/NeedleView.h"
#include "app/MumbletViewController.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageNamed.h"

namespace {

// The name under which the delayed frenzy call is registered on the screen.
constexpr const char* kFrenzyCall = "playBacteriaCrazyAnimation";

} // namespace

SceneToys::SceneToys(MumbletViewController& screen, BacteriaAnimViewDelegate& delegate)
    : screen_(screen), delegate_(delegate) {}

void SceneToys::touchBacteriaDonut() {
    if (screen_.isRecordingAndListeningInProgress()) screen_.cancelBacteriaListeningWhileRecording();
    BacteriaAnimView::Population candidates;
    for (const auto& character : screen_.arrBacteria())
        if (!character->wasPoped() && !character->isMultiplyInProgress()) candidates.push_back(character);
    // The screen's count counts splitting characters twice, so a split in progress already uses up
    // room.
    const int32_t count = screen_.bacteriaCount();
    if (count > 0 && count < MumbletViewController::maxAvailableBacterias() && !candidates.empty()) {
        // The walk starts at a random candidate and wraps around, so each is tried once: with
        // three candidates and a start of 2, the order is 2, 0, 1.
        const size_t first = plat::random32() % candidates.size();
        for (size_t i = 0; i < candidates.size(); ++i) {
            const auto& candidate = candidates[(first + i) % candidates.size()];
            if (!candidate->canPlayAnimation(candidate->getRandomEatAnimation())) continue;
            // The split's newcomer starts listening again.
            screen_.stopAudioRecording();
            candidate->playAnimation(candidate->getRandomEatAnimation());
            // Only one character eats per press.
            break;
        }
    }
    // The next motion step offers the donut again while the count allows.
    enableBacteriaMultiplyButton(false);
}

void SceneToys::enableBacteriaMultiplyButton(bool enabled) {
    const std::shared_ptr<plat::Button>& button = screen_.btnBacteriaDonut();
    if (!button) return;
    button->setEnabled(enabled);
    const bool tablet = MumbletViewController::isTablet();
    // The picture depends on both the device size and the enabled state.
    const char* name = tablet ? (enabled ? "gumb-donut-120.png" : "gumb-donut2-120.png")
                              : (enabled ? "gumb-donut-60.png" : "gumb-donut2-60.png");
    // A missing picture leaves the button's last one: the enabled flag is what counts.
    if (plat::ImageRef image = plat::imageNamed(name))
        button->setBackgroundImage(image, plat::ControlState::Normal);
    button->setContentMode(plat::ContentMode::AspectFit);
    button->setClipsToBounds(true);
    // An empty title leaves only the picture on the button.
    button->setTitle("", plat::ControlState::Normal);
}

void SceneToys::touchBacteriaPill() {
    if (screen_.isRecordingAndListeningInProgress()) screen_.cancelBacteriaListeningWhileRecording();
    const std::shared_ptr<plat::ImageView>& scene = screen_.myAnimatedView();
    // The listening is cancelled even when no pill is made because one exists or there is no
    // scene.
    if (pillView_ || !scene) return;
    pillView_ = BacteriaPillView::animViewWithSoundPlayer(nullptr);
    pillView_->setDelegate(&delegate_);
    pillView_->setTag(MumbletViewController::kPillTag);
    // The pill gets a random speed and a fixed layer, unlike characters, which take the lowest
    // free layer.
    pillView_->setSpeed(MumbletViewController::rndVector());
    pillView_->setLayerIndex(MumbletViewController::kPillLayer);
    scene->addSubview(pillView_);
    scene->bringSubviewToFront(pillView_.get());
    // Raises the needle, if any, above the new pill.
    screen_.updateSubviewOrder();
}

void SceneToys::touchBacteriaNeedle() {
    if (screen_.isRecordingAndListeningInProgress()) screen_.cancelBacteriaListeningWhileRecording();
    const std::shared_ptr<plat::ImageView>& scene = screen_.myAnimatedView();
    if (needleView_ || !scene) return;
    needleView_ = NeedleView::animViewWithSoundPlayer(nullptr);
    needleView_->setDelegate(&delegate_);
    needleView_->setTag(MumbletViewController::kNeedleTag);
    needleView_->setLayerIndex(MumbletViewController::kNeedleLayer);
    scene->addSubview(needleView_);
    scene->bringSubviewToFront(needleView_.get());
    needleView_->startPlayingNeedleAnimation();
    // Listening stops before the frenzy, which is scheduled to come after the needle's animation
    // has started.
    screen_.stopListening(true);
    // Aimed at the screen, so that a pause cancels it.
    plat::RunLoop::main().performAfterDelay(&screen_, kFrenzyCall, {},
                                            MumbletViewController::kNeedleFrenzyDelay,
                                            [this] { playBacteriaCrazyAnimation(); });
}

void SceneToys::playBacteriaCrazyAnimation() {
    // Walks a copy of the screen's list, so a change to it while the animations start cannot
    // disturb the loop.
    const BacteriaAnimView::Population population = screen_.arrBacteria();
    bool soundStarted = false;
    for (const auto& character : population) {
        character->playCrazyAnimation();
        const auto& playing = character->currentAnimation();
        // Sound counts only when a character with an audio player is really playing a crazy
        // animation that has sound files.
        if (character->audioPlayer() && playing && character->isCrazyAnimation(playing.get()) &&
            playing->soundFilenames())
            soundStarted = true;
    }
    // The input comes back when the characters' sounds have played; with none to play,
    // nothing else would bring it back.
    if (!soundStarted) screen_.stopListening(false);
    // Recording starts again whether or not any sound played.
    screen_.startAudioRecording();
}

void SceneToys::removePill() {
    if (!pillView_) return;
    // The order is: no more reports, the view's own removal, detaching, then dropping the pointer
    // that pillView() and the motion step read.
    pillView_->setDelegate(nullptr);
    pillView_->removePill();
    pillView_->removeFromSuperview();
    pillView_.reset();
}

void SceneToys::removeNeedle() {
    if (!needleView_) return;
    // Same order as for the pill; a null needleView_ afterwards lets the next touch make a new
    // one.
    needleView_->setDelegate(nullptr);
    needleView_->removeNeedle();
    needleView_->removeFromSuperview();
    needleView_.reset();
}
