// A backend's header from a library of audio/: sound files come through platform/audio.
#include "platform/audio/SoundFile.h"
#include "platform/audio/backends/sndfile/SoundFile.h"
