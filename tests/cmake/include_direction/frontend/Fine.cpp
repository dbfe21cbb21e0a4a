// The top of the line includes anything below it.
#include "app/MumbletAppDelegate.h"
#include "recording/AnimRecording.h"
#include "tests/support/TestEnvironment.h"
