#pragma once
// The news dialog as a plain view: the item's picture (a button that opens the item's
// link), its title, its description and two buttons, close and open. Laid out for the
// phone screen (320x480) or the tablet's form sheet (540x620). Its buttons go to the news
// client (closeDialog, openNewsUrl), and it takes every touch that reaches it, so the
// screen behind receives none.
// Leaves out: putting itself on screen (over the main screen on the phone, presented as a
// form sheet on the tablet): the main screen does that.
#include "online/news/QuorvelNews.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <memory>

class QuorvelNewsView : public plat::View {
  public:
    // Shows `content`; the buttons act on `news`, which outlives the view.
    static std::shared_ptr<QuorvelNewsView> viewWithContent(const QuorvelNewsDialogContent& content,
                                                            QuorvelNews& news, bool tablet);

    plat::Label& lblTitle() const { return *lblTitle_; }
    plat::TextView& txtDescription() const { return *txtDescription_; }
    plat::Button& btnUrl() const { return *btnUrl_; }
    plat::Button& segClose() const { return *segClose_; }
    plat::Button& segGetIt() const { return *segGetIt_; }

    void touchesBegan(const plat::TouchSet&, const plat::Event&) override {}
    void touchesMoved(const plat::TouchSet&, const plat::Event&) override {}
    void touchesEnded(const plat::TouchSet&, const plat::Event&) override {}
    void touchesCancelled(const plat::TouchSet&, const plat::Event&) override {}

  private:
    explicit QuorvelNewsView(const plat::Rect& frame) : plat::View(frame) {}

    std::shared_ptr<plat::Label> lblTitle_;
    std::shared_ptr<plat::TextView> txtDescription_;
    std::shared_ptr<plat::Button> btnUrl_;
    std::shared_ptr<plat::Button> segClose_;
    std::shared_ptr<plat::Button> segGetIt_;
};
