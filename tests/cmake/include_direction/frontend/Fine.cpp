// The top of the line includes anything below it and picks the backends.
#include "app/MumbletAppDelegate.h"
#include "platform/audio/backends/sdl/SdlAudioBackend.h"
#include "recording/AnimRecording.h"
#include "tests/support/TestEnvironment.h"
