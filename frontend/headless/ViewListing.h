#pragma once
// What a screen shows, as text: the views a renderer would draw, one a line, so that a
// headless run can say which alert, sheet, panel or button picture was on show and with
// which words, beside the pictures of its frames.
//
// Gives: for each visible view (ViewTree's walk, following view animations at `now`), in
// drawing order, a line indented two blanks a level below the root: its class (without
// namespaces), its frame in the root's points (rounded), then what it shows: the text of
// a label or text view, a button's current title, a text field's displayed text (bullets
// for secure entry) or its placeholder, a progress bar's value, an activity indicator's
// colour ("spinning color=#6c84b4"), and the pictures of image views and buttons by their
// bundle name (their size when they have none). Texts are quoted, with quotes,
// backslashes and line breaks escaped.
// Leaves out: what web pages and other views drawing their own content show, other
// colours.
#include "platform/ui/View.h"

#include <string>

namespace frontend {

std::string listVisibleViews(const plat::View& root, double now);

} // namespace frontend
