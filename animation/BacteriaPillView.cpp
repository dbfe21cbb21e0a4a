#include "animation/BacteriaPillView.h"

#include "animation/RestingImage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Random.h"

namespace {

struct PillGeometry {
    plat::Size viewSize;
    uint32_t originXRange, originYRange;
    double originMargin;
    int32_t offset, diameter;
    int32_t areaWidth, areaHeight;
    const char* image;
};

const PillGeometry& pillGeometry() {
    static const PillGeometry tablet{{100, 100}, 608, 744, 30, 5, 90, 768, 924, "pill-100.png"};
    static const PillGeometry phone{{50, 50}, 240, 335, 15, 3, 44, 320, 425, "pill-50.png"};
    return plat::Device::isTablet() ? tablet : phone;
}

RestingImage& restingImage() {
    static RestingImage image; // the pill's own
    return image;
}

} // namespace

std::shared_ptr<BacteriaPillView> BacteriaPillView::animViewWithSoundPlayer(AQPlayer* player) {
    std::shared_ptr<BacteriaPillView> view(new BacteriaPillView());
    view->init();
    view->setAudioPlayer(player);
    return view;
}

void BacteriaPillView::init() {
    // The characters' program-wide values and the idle countdown are left alone.
    setFrame(getRandomPositionOnScreen());
    loadAnimations();
    setUserInteractionEnabled(true);
    setAnimationsPausedFlag(true);
    creationTime_ = plat::now();
    mutableTouches().reserve(10);
    const PillGeometry& g = pillGeometry();
    setBacteriaXOffset(g.offset);
    setBacteriaYOffset(g.offset);
    setBacteriaDiameter(g.diameter);
    setBacteriaRadius(g.diameter / 2);
    setMovementArea(g.areaWidth, g.areaHeight);
    setSpeed(FloatPoint{});
}

void BacteriaPillView::loadAnimations() {
    setAnimationStartImagePath(
        plat::Paths::appendPathComponent(plat::Paths::bundleDirectory(), pillGeometry().image));
    setImage(animationStartImage());
}

plat::Rect BacteriaPillView::getRandomPositionOnScreen() {
    const PillGeometry& g = pillGeometry();
    const uint32_t x = plat::random32() % g.originXRange;
    const uint32_t y = plat::random32() % g.originYRange;
    return plat::Rect(plat::Point{x + g.originMargin, y + g.originMargin}, g.viewSize);
}

void BacteriaPillView::setAnimationStartImagePath(const std::string& path) {
    restingImage().setPath(path);
}

const RestingImage* BacteriaPillView::ownRestingImage() const {
    return &restingImage();
}

void BacteriaPillView::movePillWithAcceleration(FloatPoint acceleration) {
    moveBacteria({}, acceleration, nullptr);
}

void BacteriaPillView::removePill() {
    if (currentAnimation()) currentAnimation()->setAnimationPaused(true);
    stopIdleAnimations();
    addImageToRecording(std::nullopt);
}

void BacteriaPillView::stopAnimatingAndReset() {
    setImage(animationStartImage());
    addStartImageToRecording();
}

int32_t BacteriaPillView::throwSpeed() const {
    return bacteria::pillThrowSpeed();
}
int32_t BacteriaPillView::speedCap() const {
    return bacteria::pillSpeedCap();
}

void BacteriaPillView::playAnimation(const AnimationRef&) {}
void BacteriaPillView::scheduleNextAnimation(const AnimationRef&) {}
void BacteriaPillView::animationDidFinish(SoundAnimation&) {}
void BacteriaPillView::playRandomAnimation() {}
void BacteriaPillView::checkIdleAnimations() {}
