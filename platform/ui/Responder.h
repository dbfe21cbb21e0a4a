#pragma once
// Responders: objects that receive touches and keyboard text, linked in a chain from a view
// through its superviews and view controllers up to the window.
//
// Gives: the four touch handlers, which pass the touches on to the next responder unless a
// subclass handles them; one first responder for the whole program (the text input that
// takes keyboard text), with the keyboard-will-show and keyboard-will-hide notifications
// when a text input gains or loses it; the Return and Escape keys of a desktop keyboard
// for the responders that answer them (alerts, pages with a close button).
// Leaves out: motion and remote-control events, input views, undo managers, edit menus.
#include <string>
#include <vector>

namespace plat {

class Touch;
class Event;

// The touches of one phase of one event that concern one responder.
using TouchSet = std::vector<Touch*>;

// The keys of a desktop's keyboard that answer the screen (text goes to insertText).
enum class Key { Return, Escape };

class Responder {
  public:
    Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    virtual ~Responder();

    virtual Responder* nextResponder() const { return nullptr; }

    // Unhandled touches travel up the chain, as on the phone.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return current() == this; }
    static Responder* current();

    // Keyboard text for the first responder ("\n" is the return key); text inputs
    // override these and answer takesKeyboard() with true.
    virtual void insertText(const std::string&) {}
    virtual void deleteBackward() {}
    virtual bool takesKeyboard() const { return false; }

    // A key offered to the views on screen, front to back (Application::pressKey); true
    // when this responder answered it.
    virtual bool keyPressed(Key) { return false; }

  protected:
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};

} // namespace plat
