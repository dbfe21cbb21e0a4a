#pragma once
// Text fields: one line of editable text that takes keyboard text while it is the first
// responder.
//
// Gives: text, placeholder, font, colour, alignment, secure entry (shown as bullets),
// border style; editing begins on a tap (or becomeFirstResponder) and ends when it gives up
// the first responder; the delegate is asked before editing begins or ends and before each
// change, and hears of the return key; the editing control events are sent. Keyboard text
// comes from the window (Application::insertText and deleteBackward); the caret stays at
// the end. Leaves out: selection, caret movement, clear button, input accessory views,
// auto-correction.
#include "platform/ui/Control.h"
#include "platform/ui/TextContent.h"

#include <string>

namespace plat {

class TextField;

// Informal delegate: every method has the platform's default answer.
class TextFieldDelegate {
  public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // Replacing `length` bytes at byte offset `location` with `replacement`.
    virtual bool textFieldShouldChangeCharactersInRange(TextField&, size_t /*location*/, size_t /*length*/,
                                                        const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

class TextField : public Control, public TextContent {
  public:
    explicit TextField(const Rect& frame = Rect());

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

    bool isEditing() const { return isFirstResponder(); }
    // What a renderer shows: bullets for secure entry; empty when the placeholder shows.
    std::string displayText() const;

    bool canBecomeFirstResponder() const override;
    bool canResignFirstResponder() const override;
    bool takesKeyboard() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

  protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

  private:
    Approval approval();

    std::string placeholder_;
    bool secure_ = false;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldDelegate* delegate_ = nullptr;
};

} // namespace plat
