// A backend built on another backend of its area.
#include "platform/audio/SoundFile.h"
#include "platform/audio/backends/swresample/SoundResampler.h"
