// The toys: the donut (one character eats, then splits in two), the pill (bounces and pops
// what it touches) and the needle (every character goes crazy shortly after it).
#include "app/MumbletViewController.h"

#include "animation/BacteriaPillView.h"
#include "animation/NeedleView.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageNamed.h"
#include "recording/AnimRecording.h"

namespace {

constexpr const char* kFrenzyCall = "playBacteriaCrazyAnimation";

} // namespace

bool MumbletViewController::isRecordingAndListeningInProgress() const {
    if (!AnimRecording::sharedRecording().isRecording()) return false;
    for (const auto& character : arrBacteria_)
        if (character->isBacteriaListening()) return true;
    return false;
}

void MumbletViewController::touchBacteriaDonut() {
    if (isRecordingAndListeningInProgress()) cancelBacteriaListeningWhileRecording();
    BacteriaAnimView::Population candidates;
    for (const auto& character : arrBacteria_)
        if (!character->wasPoped() && !character->isMultiplyInProgress()) candidates.push_back(character);
    const int32_t count = bacteriaCount();
    if (count > 0 && count < maxAvailableBacterias() && !candidates.empty()) {
        const size_t first = plat::random32() % candidates.size();
        for (size_t i = 0; i < candidates.size(); ++i) {
            const auto& candidate = candidates[(first + i) % candidates.size()];
            if (!candidate->canPlayAnimation(candidate->getRandomEatAnimation())) continue;
            // The split's newcomer starts listening again.
            stopAudioRecording();
            candidate->playAnimation(candidate->getRandomEatAnimation());
            break;
        }
    }
    // The next motion step offers the donut again while the count allows.
    enableBacteriaMultiplyButton(false);
}

void MumbletViewController::enableBacteriaMultiplyButton(bool enabled) {
    if (!btnBacteriaDonut_) return;
    btnBacteriaDonut_->setEnabled(enabled);
    const char* name = isTablet() ? (enabled ? "gumb-donut-120.png" : "gumb-donut2-120.png")
                                  : (enabled ? "gumb-donut-60.png" : "gumb-donut2-60.png");
    // A missing picture leaves the button's last one: the enabled flag is what counts.
    if (plat::ImageRef image = plat::imageNamed(name))
        btnBacteriaDonut_->setBackgroundImage(image, plat::ControlState::Normal);
    btnBacteriaDonut_->setContentMode(plat::ContentMode::AspectFit);
    btnBacteriaDonut_->setClipsToBounds(true);
    btnBacteriaDonut_->setTitle("", plat::ControlState::Normal);
}

void MumbletViewController::touchBacteriaPill() {
    if (isRecordingAndListeningInProgress()) cancelBacteriaListeningWhileRecording();
    if (pillView_ || !myAnimatedView_) return;
    pillView_ = BacteriaPillView::animViewWithSoundPlayer(nullptr);
    pillView_->setDelegate(this);
    pillView_->setTag(kPillTag);
    pillView_->setSpeed(rndVector());
    pillView_->setLayerIndex(kPillLayer);
    myAnimatedView_->addSubview(pillView_);
    myAnimatedView_->bringSubviewToFront(pillView_.get());
    updateSubviewOrder();
}

void MumbletViewController::touchBacteriaNeedle() {
    if (isRecordingAndListeningInProgress()) cancelBacteriaListeningWhileRecording();
    if (needleView_ || !myAnimatedView_) return;
    needleView_ = NeedleView::animViewWithSoundPlayer(nullptr);
    needleView_->setDelegate(this);
    needleView_->setTag(kNeedleTag);
    needleView_->setLayerIndex(kNeedleLayer);
    myAnimatedView_->addSubview(needleView_);
    myAnimatedView_->bringSubviewToFront(needleView_.get());
    needleView_->startPlayingNeedleAnimation();
    stopListening(true);
    schedule(kFrenzyCall, kNeedleFrenzyDelay, &MumbletViewController::playBacteriaCrazyAnimation);
}

void MumbletViewController::playBacteriaCrazyAnimation() {
    const BacteriaAnimView::Population population = arrBacteria_;
    bool soundStarted = false;
    for (const auto& character : population) {
        character->playCrazyAnimation();
        const auto& playing = character->currentAnimation();
        if (character->audioPlayer() && playing && character->isCrazyAnimation(playing.get()) &&
            playing->soundFilenames())
            soundStarted = true;
    }
    // The input comes back when the characters' sounds have played; with none to play,
    // nothing else would bring it back.
    if (!soundStarted) stopListening(false);
    startAudioRecording();
}

void MumbletViewController::removePill() {
    if (!pillView_) return;
    pillView_->setDelegate(nullptr);
    pillView_->removePill();
    pillView_->removeFromSuperview();
    pillView_.reset();
}

void MumbletViewController::removeNeedle() {
    if (!needleView_) return;
    needleView_->setDelegate(nullptr);
    needleView_->removeNeedle();
    needleView_->removeFromSuperview();
    needleView_.reset();
}
