// Upward: the player knows no take.
#include "audio/AQPlayerFile.h"
#include "recording/AnimRecording.h"
