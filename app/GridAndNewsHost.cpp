#include "app/GridAndNewsHost.h"

#include "animation/SoundAnimation.h"
#include "app/MumbletViewController.h"
#include "online/news/QuorvelNews.h"
#include "platform/foundation/RunLoop.h"
#include "recording/AnimRecording.h"

namespace {

// The delayed call of the grid button (its action name).
constexpr const char* kShowAppsGrid = "showAppsGrid";

} // namespace

GridAndNewsHost::GridAndNewsHost(MumbletViewController& screen) : screen_(screen) {}

void GridAndNewsHost::showGrid() {
    if (screen_.modalViewController() || AnimRecording::sharedRecording().isRecording()) return;
    // Aimed at the screen, so that a pause cancels it.
    plat::RunLoop::main().performAfterDelay(&screen_, kShowAppsGrid, {},
                                            MumbletViewController::kShowGridDelay,
                                            [this] { screen_.showAppsGrid(); });
}

void GridAndNewsHost::cancelPendingGridAnimation() {
    plat::RunLoop::main().cancelPreviousPerformRequests(&screen_, kShowAppsGrid, {});
}

void GridAndNewsHost::showAppsGrid() {
    const std::shared_ptr<AppsGridController> grid = AppsGridController::init();
    if (grid->gridItems().size() < 2) {
        screen_.initViews();
        return;
    }
    if (!screen_.animationsPaused()) screen_.pauseAnimations();
    grid->setDelegate(this);
    grid->setBackImage(SoundAnimation::animationStartImage());
    if (MumbletViewController::isTablet()) {
        grid->setModalTransitionStyle(plat::ModalTransitionStyle::CoverVertical);
        grid->setModalPresentationStyle(plat::ModalPresentationStyle::FormSheet);
    } else {
        grid->setModalTransitionStyle(plat::ModalTransitionStyle::CrossDissolve);
    }
    screen_.presentModalViewController(grid, true);
}

void GridAndNewsHost::appGridDidClose() {
    screen_.initViews();
    if (screen_.animationsPaused()) screen_.resumeAnimations();
}

void GridAndNewsHost::gridIconIsAvailable() {
    screen_.setGridButton();
    screen_.refreshAdProvidersFromGrid();
}

void GridAndNewsHost::setGridButton() {
    const std::shared_ptr<plat::Button>& button = screen_.btnGrid();
    if (!button) return;
    const plat::ImageRef image = AppsGridNews::sharedAppsGridNews().getGridItemButtonImage();
    button->setContentMode(plat::ContentMode::AspectFit);
    button->setClipsToBounds(true);
    button->setTitle("");
    button->setBackgroundImage(image);
    button->setImage(nullptr);
    button->setHidden(screen_.basicControlsHidden() || !image);
}

void GridAndNewsHost::QuorvelNewsNewSplashScreenReady() {
    QuorvelNews& news = QuorvelNews::sharedNews();
    if (!news.hasPendingNewsToShow()) return;
    if (dynamic_cast<AppsGridController*>(screen_.modalViewController()))
        screen_.dismissModalViewController(false);
    if (!screen_.animationsPaused()) screen_.pauseAnimations(false);
    news.showPendingNews(screen_.shared_from_this());
}

void GridAndNewsHost::QuorvelNewsDidClose() {
    screen_.initViews();
    if (screen_.animationsPaused()) screen_.resumeAnimations();
}

void GridAndNewsHost::QuorvelNewsUpdate(const std::optional<plat::PropertyValue>&) {}
