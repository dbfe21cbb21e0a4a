#pragma once
// The main screen's share sheet after a take: "Play", "Save to Photos" (when the export
// makes an MP4 file), the two uploads (only with the internet reachable), "Send via
// E-Mail" and "Close"; on a tablet, taps outside it; and the sharing screen its choices
// open, which calls back when it closes.
//
// Threads: main thread only.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "sharing/ShareMainView.h"

#include <cstdint>
#include <memory>

class MumbletViewController;

class ShareSheet final : public plat::ActionSheetDelegate, public plat::AlertViewDelegate {
  public:
    explicit ShareSheet(MumbletViewController& screen);
    ~ShareSheet() override;
    ShareSheet(const ShareSheet&) = delete;
    ShareSheet& operator=(const ShareSheet&) = delete;

    void showActionSheet();
    // The sharing screen on a tablet closes from its own thread's turn: next turn of the loop.
    void showActionSheetIpadOnMainThread();
    void reshowActionSheet();
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int buttonIndex) override;
    // `index` as on the sheet with "Save to Photos"; -1 (a tap outside on a tablet) and
    // unknown indexes are missed clicks.
    void didSelectActionSheetButton(int32_t index);
    void handleMissedActionSheetClick();
    void showNoInternetConnectionDialog();
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int buttonIndex) override;
    // Opens the sharing screen for a share type; the screen is paused.
    void shareVideo(int32_t shareType);
    // The sharing screen closed for good: the controls come back and the characters listen.
    void shareMainViewDidClose();
    // The sheet on screen lets go of this object (the screen's teardown).
    void forgetSheet();

    int32_t actionSheetOutsideClicks() const { return actionSheetOutsideClicks_; }
    std::shared_ptr<plat::ActionSheet> actionSheet() const { return actionSheet_.lock(); }
    int32_t shareType() const { return shareType_; }

  private:
    bool hasInternetReachability() const;
    void after(const char* action, double delay, void (ShareSheet::*call)());

    MumbletViewController& screen_;
    int32_t actionSheetOutsideClicks_ = 0;
    double actionSheetLastClickTime_ = 0.0;
    std::weak_ptr<plat::ActionSheet> actionSheet_;
    int32_t shareType_ = 0;
};
