/*
 * Swallows the begin, move and cancel phases of touches and passes only touch ends on to the next
 * responder, when there is one.
 */
#include "online/AboutView/UITextViewWithLinks.h"

void UITextViewWithLinks::touchesBegan(const plat::TouchSet&, const plat::Event&) {}

void UITextViewWithLinks::touchesMoved(const plat::TouchSet&, const plat::Event&) {}

void UITextViewWithLinks::touchesEnded(const plat::TouchSet& touches, const plat::Event& event) {
    if (plat::Responder* next = nextResponder()) next->touchesEnded(touches, event);
}

void UITextViewWithLinks::touchesCancelled(const plat::TouchSet&, const plat::Event&) {}
