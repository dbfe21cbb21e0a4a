/*
 * Drives the share sheet shown after a take. showActionSheet resets the outside-tap tracking and
 * builds the sheet, which turns the controls off and pauses animations; a choice comes back
 * through the screen to didSelectActionSheetButton, which maps it onto one fixed numbering. A
 * choice replays, opens the sharing screen, shows a no-internet alert or closes; Close runs
 * shareMainViewDidClose after a delay, bringing back the controls and the animations. Delayed
 * calls are registered on the screen by name. The sheet is held weakly, and forgetSheet, which the
 * destructor also runs, clears its delegate.
 */
#include "app/ShareSheet.h"

#include "app/MumbletAppDelegate.h"
#include "app/MumbletViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Localization.h"
#include "recording/AnimRecording.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kCloseCall = "shareMainViewDidClose";
constexpr const char* kReshowCall = "reshowActionSheet";

// The sheet's choices, as numbered when "Save to Photos" is present.
enum SheetChoice : int32_t { kPlay = 0, kSaveToPhotos, kUploadYouTube, kUploadFacebook, kSendMail, kClose };

} // namespace

ShareSheet::ShareSheet(MumbletViewController& screen) : screen_(screen) {}

ShareSheet::~ShareSheet() {
    forgetSheet();
}

void ShareSheet::forgetSheet() {
    // A sheet already gone needs nothing.
    if (const std::shared_ptr<plat::ActionSheet> sheet = actionSheet_.lock()) sheet->setDelegate(nullptr);
}

// Aimed at the screen, so that a pause cancels it.
void ShareSheet::after(const char* action, double delay, void (ShareSheet::*call)()) {
    // The member function is called on this, so this object must outlive the delay.
    plat::RunLoop::main().performAfterDelay(&screen_, action, {}, delay, [this, call] { (this->*call)(); });
}

void ShareSheet::showActionSheet() {
    // The grace period for outside taps counts from this moment; no other click updates it.
    actionSheetLastClickTime_ = plat::now();
    actionSheetOutsideClicks_ = 0;
    reshowActionSheet();
}

void ShareSheet::showActionSheetIpadOnMainThread() {
    std::weak_ptr<plat::ViewController> self = screen_.weak_from_this();
    // The weak pointer skips the call when the screen is gone by the next turn of the loop.
    plat::RunLoop::main().post([self, this] {
        if (self.lock()) screen_.showActionSheet();
    });
}

void ShareSheet::reshowActionSheet() {
    screen_.toggleAllControls(false);
    std::vector<std::string> titles{plat::localizedString("Play")};
    // Including "Save to Photos" shifts every later title up by one, which
    // didSelectActionSheetButton undoes.
    if (AnimRecording::sharedRecording().isFFmpegVideo())
        titles.push_back(plat::localizedString("Save to Photos"));
    for (const char* title : {"Upload to YouTube", "Upload to Facebook", "Send via E-Mail"})
        titles.push_back(plat::localizedString(title));
    std::shared_ptr<plat::ActionSheet> sheet;
    // On a tablet "Close" is an ordinary last title; on a phone it is the sheet's cancel button.
    if (MumbletViewController::isTablet()) {
        titles.push_back(plat::localizedString("Close"));
        sheet = plat::ActionSheet::create("", this, std::nullopt, std::nullopt, titles);
        sheet->setActionSheetStyle(plat::ActionSheetStyle::Default);
    } else {
        sheet = plat::ActionSheet::create("", this, plat::localizedString("Close"), std::nullopt, titles);
        sheet->setActionSheetStyle(plat::ActionSheetStyle::BlackOpaque);
    }
    sheet->showInView(screen_.view().get());
    actionSheet_ = sheet;
    screen_.pauseAnimations();
}

void ShareSheet::actionSheetClickedButtonAtIndex(plat::ActionSheet&, int buttonIndex) {
    screen_.didSelectActionSheetButton(buttonIndex);
}

void ShareSheet::didSelectActionSheetButton(int32_t index) {
    // For example, without "Save to Photos", "Upload to YouTube" arrives as 1 and becomes 2; 0 and
    // -1 stay as they are, and -1 falls to the default case.
    if (!AnimRecording::sharedRecording().isFFmpegVideo() && index > 0) ++index;
    switch (index) {
    case kPlay:
        screen_.startAnimationReplay();
        break;
    case kSaveToPhotos:
        shareVideo(MumbletViewController::kSharePhotos);
        break;
    case kUploadYouTube:
    case kUploadFacebook:
        // Both uploads need the internet; without it the alert appears and its button brings the
        // sheet back.
        if (hasInternetReachability())
            shareVideo(index == kUploadYouTube ? MumbletViewController::kShareYouTube
                                               : MumbletViewController::kShareFacebook);
        else
            showNoInternetConnectionDialog();
        break;
    case kSendMail:
        shareVideo(MumbletViewController::kShareMail);
        break;
    case kClose:
        // Close deletes the encoding files at once and restores the screen after kCloseDelay.
        AnimRecording::deleteFilesForVideoEncoding();
        after(kCloseCall, MumbletViewController::kCloseDelay, &ShareSheet::shareMainViewDidClose);
        break;
    default:
        handleMissedActionSheetClick();
        break;
    }
}

void ShareSheet::handleMissedActionSheetClick() {
    // On a phone a missed click does nothing.
    if (!MumbletViewController::isTablet()) return;
    // A late tap counts and a second late tap in a row closes: the first raises the count to 1 and
    // reshows the sheet, the second raises it to 2 and closes. A tap within the grace period
    // resets the count and reshows.
    if (plat::now() - actionSheetLastClickTime_ > MumbletViewController::kOutsideTapGrace) {
        ++actionSheetOutsideClicks_;
        if (actionSheetOutsideClicks_ > 1) {
            shareMainViewDidClose();
            return;
        }
    } else {
        actionSheetOutsideClicks_ = 0;
    }
    after(kReshowCall, MumbletViewController::kSheetReshowDelay, &ShareSheet::reshowActionSheet);
}

void ShareSheet::showNoInternetConnectionDialog() {
    auto alert = plat::AlertView::create(
        plat::localizedString("No internet connection"),
        plat::localizedString("This video cannot be uploaded because your are currently not connected to the "
                              "internet. Please ensure you have an internet connection and retry."),
        this, plat::localizedString("OK"));
    // The tag lets the alert handler ignore other alerts.
    alert->setTag(MumbletViewController::kNoInternetAlertTag);
    alert->show();
}

void ShareSheet::alertViewClickedButtonAtIndex(plat::AlertView& alert, int) {
    // Any button of the no-internet alert brings the sheet back after a delay.
    if (alert.tag() != MumbletViewController::kNoInternetAlertTag) return;
    after(kReshowCall, MumbletViewController::kSheetReshowDelay, &ShareSheet::reshowActionSheet);
}

bool ShareSheet::hasInternetReachability() const {
    const auto* delegate =
        dynamic_cast<const MumbletAppDelegate*>(plat::Application::sharedApplication().delegate());
    const ReachabilityObserver* observer = delegate ? delegate->reachObserver() : nullptr;
    return observer && observer->hasInternetReachability();
}

void ShareSheet::shareVideo(int32_t shareType) {
    // The screen stays paused while the sharing screen is up; shareMainViewDidClose resumes it.
    screen_.pauseAnimations();
    shareType_ = shareType;
    const bool tablet = MumbletViewController::isTablet();
    auto shareMainView = std::make_shared<ShareMainView>(ShareMainView::interfaceFileName(tablet));
    if (tablet) shareMainView->setModalPresentationStyle(plat::ModalPresentationStyle::FormSheet);
    shareMainView->setShareType(shareType);
    // The screen, not this object, receives the sharing screen's callbacks.
    shareMainView->setDelegate(&screen_);
    // The presentation keeps the screen; its way out ends it.
    screen_.presentModalViewController(std::move(shareMainView), tablet);
}

void ShareSheet::shareMainViewDidClose() {
    // Clearing the count lets the next sheet start its outside-tap tracking afresh.
    actionSheetOutsideClicks_ = 0;
    screen_.toggleAllControls(true);
    screen_.resumeAnimations();
}
