#pragma once
#include "frontend/CommandLine.h"

namespace frontend {

// Lays out the platform from the options (folders, device kind, console) and runs
// the application. Returns the process exit status.
int startApplication(const Options& options);

} // namespace frontend
