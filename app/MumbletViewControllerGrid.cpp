// The main screen's side of the grid of the maker's applications and of the news dialog:
// the grid button and its image, opening the grid (the screen pauses under it and resumes
// when it closes), and the news dialog shown over the screen once.
#include "app/MumbletViewController.h"

#include "animation/SoundAnimation.h"
#include "platform/foundation/RunLoop.h"
#include "recording/AnimRecording.h"

namespace {
// The delayed call of the grid button (its action name).
constexpr const char* kShowAppsGrid = "showAppsGrid";
} // namespace

void MumbletViewController::showGrid() {
    if (modalViewController() || AnimRecording::sharedRecording().isRecording()) return;
    schedule(kShowAppsGrid, kShowGridDelay, &MumbletViewController::showAppsGrid);
}

void MumbletViewController::cancelPendingGridAnimation() {
    cancel(kShowAppsGrid);
}

void MumbletViewController::showAppsGrid() {
    const std::shared_ptr<AppsGridController> grid = AppsGridController::init();
    if (grid->gridItems().size() < 2) {
        initViews();
        return;
    }
    if (!animationsPaused_) pauseAnimations();
    grid->setDelegate(this);
    grid->setBackImage(SoundAnimation::animationStartImage());
    if (isTablet()) {
        grid->setModalTransitionStyle(plat::ModalTransitionStyle::CoverVertical);
        grid->setModalPresentationStyle(plat::ModalPresentationStyle::FormSheet);
    } else {
        grid->setModalTransitionStyle(plat::ModalTransitionStyle::CrossDissolve);
    }
    presentModalViewController(grid, true);
}

void MumbletViewController::appGridDidClose() {
    initViews();
    if (animationsPaused_) resumeAnimations();
}

void MumbletViewController::gridIconIsAvailable() {
    setGridButton();
    refreshAdProvidersFromGrid();
}

void MumbletViewController::setGridButton() {
    if (!btnGrid_) return;
    const plat::ImageRef image = AppsGridNews::sharedAppsGridNews().getGridItemButtonImage();
    btnGrid_->setContentMode(plat::ContentMode::AspectFit);
    btnGrid_->setClipsToBounds(true);
    btnGrid_->setTitle("");
    btnGrid_->setBackgroundImage(image);
    btnGrid_->setImage(nullptr);
    btnGrid_->setHidden(basicControlsHidden_ || !image);
}

void MumbletViewController::QuorvelNewsNewSplashScreenReady() {
    QuorvelNews& news = QuorvelNews::sharedNews();
    if (!news.hasPendingNewsToShow()) return;
    if (dynamic_cast<AppsGridController*>(modalViewController())) dismissModalViewController(false);
    if (!animationsPaused_) pauseAnimations(false);
    news.showPendingNews(shared_from_this());
}

void MumbletViewController::QuorvelNewsDidClose() {
    initViews();
    if (animationsPaused_) resumeAnimations();
}

void MumbletViewController::QuorvelNewsUpdate(const std::optional<plat::PropertyValue>&) {}
