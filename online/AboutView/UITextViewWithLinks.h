// A text view that leaves touches to the screen behind it: the end of a touch goes to the
// next responder (the older tablet about screen closes on it); the other phases do nothing.
#pragma once

#include "platform/ui/TextView.h"

class UITextViewWithLinks : public plat::TextView {
  public:
    using plat::TextView::TextView;

    void touchesBegan(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesMoved(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesEnded(const plat::TouchSet& touches, const plat::Event& event) override;
    void touchesCancelled(const plat::TouchSet& touches, const plat::Event& event) override;
};
