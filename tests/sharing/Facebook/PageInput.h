#pragma once
// A user's touches and typing played through the window into a social-network dialog's
// page, or into any view on show, the way a front end delivers them; the main loop runs
// between the steps so that the page's answers arrive.
#include "sharing/Facebook/FBDialog.h"

#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "tests/support/ProgramState.h"

#include <gtest/gtest.h>

#include <string>

namespace fbtest {

inline plat::Application& app() {
    return plat::Application::sharedApplication();
}

// The centre of `view` in window coordinates.
inline plat::Point centreOf(const plat::View& view) {
    const plat::Rect r = view.convertRectTo(view.bounds(), nullptr);
    return plat::Point{r.midX(), r.midY()};
}

// A finger down and up at once on the centre of `view`.
inline void touchCentreOf(const plat::View& view) {
    const plat::Point at = centreOf(view);
    app().sendTouches({{1, plat::TouchPhase::Began, at}});
    app().sendTouches({{1, plat::TouchPhase::Ended, at}});
}

// A tap through the window at `point` of the dialog's web view.
inline void tapInPage(testenv::ProgramState& state, const FBDialog& dialog, plat::Point point) {
    const plat::Point at = dialog.webView()->convertPointTo(point, nullptr);
    app().sendTouches({{1, plat::TouchPhase::Began, at}});
    state.runFor(0.05);
    app().sendTouches({{1, plat::TouchPhase::Ended, at}});
}

// Types into the page's text field `index` (tapped first), presses return when asked
// (which submits the form), and runs the loop.
inline void typeInto(testenv::ProgramState& state, const FBDialog& dialog, size_t index,
                     const std::string& text, bool pressReturn = false) {
    const auto& fields = dialog.webView()->formTextFields();
    ASSERT_LT(index, fields.size());
    touchCentreOf(*fields[index]);
    app().insertText(text);
    if (pressReturn) app().insertText("\n");
    state.runFor(1.0);
}

// The login page's form filled in and sent: the e-mail, then the password with return.
inline void logIn(testenv::ProgramState& state, const FBDialog& dialog, const std::string& email,
                  const std::string& password) {
    typeInto(state, dialog, 0, email);
    typeInto(state, dialog, 1, password, true);
}

} // namespace fbtest
