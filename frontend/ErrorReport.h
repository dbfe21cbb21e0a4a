#pragma once
// Failures that stop the program reach the user even though the console is discarded:
// the original standard error is kept aside for them before the console goes.
#include <string>

namespace frontend {

// Keeps a copy of the current standard error for reportError; call before discarding it.
void keepErrorStream();
// Writes "jibberloo: <message>" and a line break to the kept standard error (or to the
// present one when none was kept).
void reportError(const std::string& message);

} // namespace frontend
