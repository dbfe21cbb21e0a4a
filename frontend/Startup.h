#pragma once
#include "frontend/CommandLine.h"

namespace frontend {

// Lays out the platform from the options (folders, device kind, console) and runs the
// application in the window or headless. Returns the process exit status; a failure is
// reported on standard error even when the console is discarded.
int startApplication(const Options& options);

} // namespace frontend
