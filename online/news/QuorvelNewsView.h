#pragma once
// The news dialog as a plain view: the item's picture (a button that opens the item's
// link), its title, its description and two buttons, close and open. Laid out by the
// interface files "QuorvelNews" (the phone's whole screen) and "QuorvelNewsIpadModal" (the
// tablet's form sheet), whose controls name the actions closeDialog and openNewsUrl of the
// news client. It takes every touch that reaches it, so the screen behind receives none.
// Leaves out: putting itself on screen (over the main screen on the phone, presented as a
// form sheet on the tablet): the news client does that.
#include "online/news/QuorvelNews.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <memory>

class QuorvelNewsView : public plat::View, public plat::InterfaceOwner {
  public:
    // Shows `content`; the buttons act on `news`, which outlives the view. Throws
    // plat::InterfaceError when the interface file is missing or wrong.
    static std::shared_ptr<QuorvelNewsView> viewWithContent(const QuorvelNewsDialogContent& content,
                                                            QuorvelNews& news, bool tablet);
    // The size, in points, the picture is shown at in the layout's picture button (the
    // whole screen when the interface file cannot be read); the picture is decoded to it.
    static plat::Size pictureSize(QuorvelNews& news, bool tablet);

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
    explicit QuorvelNewsView(QuorvelNews& news) : news_(news) {}
    void bindInterface(plat::InterfaceBindings& bindings) override;

    QuorvelNews& news_;

    std::shared_ptr<plat::Label> lblTitle_;
    std::shared_ptr<plat::TextView> txtDescription_;
    std::shared_ptr<plat::Button> btnUrl_;
    std::shared_ptr<plat::Button> segClose_;
    std::shared_ptr<plat::Button> segGetIt_;
};
