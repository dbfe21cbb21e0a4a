#pragma once
// What the program says on standard error: problems found at the start, and failures
// that stop the program, which reach the user even though the console is discarded (the
// original standard error is kept aside for them before the console goes).
#include <string>

namespace frontend {

// Keeps a copy of the current standard error for reportError; call before discarding it.
void keepErrorStream();
// Writes "jibberloo: <message>" and a line break to the kept standard error (or to the
// present one when none was kept), the message's control characters escaped
// (withControlsEscaped): it may name a file or hold a reason from outside, and an escape
// sequence in it must not act on the terminal.
void reportError(const std::string& message);

} // namespace frontend
