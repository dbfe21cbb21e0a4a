// Outside the line and never read: a test picks backends and uses any library.
#include "platform/audio/backends/sdl/SdlAudioBackend.h"
#include <gtest/gtest.h>
#include <sndfile.h>
