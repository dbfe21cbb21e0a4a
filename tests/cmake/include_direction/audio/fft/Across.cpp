// Across and upward: the speech processor includes platform/ and itself only.
#include "audio/AQPlayer.h"
#include "audio/ConvertAudio/CafFile.h"
#include "audio/fft/SoundProcessing.h"
