#pragma once
// Text views: several lines of text, editable unless switched off, that take keyboard text
// while they are the first responder (the return key starts a new line).
//
// Gives: text, font, colour, alignment, the editable flag, a delegate asked before editing
// begins or ends and before each change and told of each change; the text 8 points in
// from every edge, scrolled by a finger's drag, the mouse wheel or the content offset when
// it is taller than the view (measured by the installed TextMeasurer); typing scrolls to
// the end, where the caret is. A tap (a touch that did not scroll) begins editing when the
// view is editable; touches never travel further up the chain (a subclass may pass them
// on). Leaves out: selection, data detectors, links, deceleration and bouncing.
#include "platform/ui/TextContent.h"
#include "platform/ui/View.h"

#include <optional>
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
    // Room between the view's edges and its text.
    static constexpr double kTextInset = 8.0;

    explicit TextView(const Rect& frame = Rect());

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    TextViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }

    bool isEditing() const { return isFirstResponder(); }

    // The text and its insets; as wide as the view.
    Size contentSize() const;
    // The point of the content at the view's top-left corner, kept within the content.
    Point contentOffset() const;
    void setContentOffset(Point offset);
    bool scrollContentBy(double dy) override;
    bool canScrollContent() const override;

    bool canBecomeFirstResponder() const override;
    bool canResignFirstResponder() const override;
    bool takesKeyboard() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

  protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

  private:
    Approval approval();
    double largestOffset() const;
    void scrollToEnd();

    bool editable_ = true;
    TextViewDelegate* delegate_ = nullptr;
    double offsetY_ = 0.0; // as set; read through contentOffset(), which keeps it in range
    // The measured text, kept while text, font and width stay.
    struct Measured {
        std::string text;
        Font font;
        double width = -1.0;
        double height = 0.0;
    };
    mutable std::optional<Measured> measured_;
    // The finger on the view: where it came down, the offset then, whether it scrolled.
    const Touch* touch_ = nullptr;
    Point touchStart_;
    double touchStartOffset_ = 0.0;
    bool dragging_ = false;
};

} // namespace plat
