#pragma once
// Text views: several lines of text, editable unless switched off, that take keyboard text
// while they are the first responder (the return key starts a new line).
//
// Gives: text, font, colour, alignment, the editable flag, a delegate asked before editing
// begins or ends and before each change and told of each change. A tap begins editing
// when the view is editable; touches never travel further up the chain (a subclass may
// pass them on). Leaves out: scrolling (a renderer shows the lines that fit), selection,
// data detectors, links.
#include "platform/ui/TextContent.h"
#include "platform/ui/View.h"

#include <string>

namespace plat {

class TextView;

class TextViewDelegate {
  public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool textViewShouldChangeTextInRange(TextView&, size_t /*location*/, size_t /*length*/,
                                                 const std::string& /*replacement*/) {
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
};

class TextView : public View, public TextContent {
  public:
    explicit TextView(const Rect& frame = Rect());

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    TextViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }

    bool isEditing() const { return isFirstResponder(); }

    bool canBecomeFirstResponder() const override;
    bool canResignFirstResponder() const override;
    bool takesKeyboard() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    void touchesBegan(const TouchSet&, const Event&) override {}
    void touchesMoved(const TouchSet&, const Event&) override {}
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet&, const Event&) override {}

  protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

  private:
    Approval approval();

    bool editable_ = true;
    TextViewDelegate* delegate_ = nullptr;
};

} // namespace plat
