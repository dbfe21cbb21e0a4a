// Upward: platform/ never includes a subsystem.
#include "audio/AQPlayer.h"
