// Across inside platform/: graphics and audio stand side by side.
#include "platform/audio/AudioQueue.h"
#include "platform/foundation/Clock.h"
