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

class TextField : public Control {
  public:
    explicit TextField(const Rect& frame = Rect());

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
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
    void replaceEnd(size_t length, const std::string& replacement);

    std::string text_;
    std::string placeholder_;
    Font font_ = Font::systemFont(17.0);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool secure_ = false;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldDelegate* delegate_ = nullptr;
};

// Byte length of the last UTF-8 character of `text` (0 for empty text).
size_t lastCharacterLength(const std::string& text);

} // namespace plat
