// Downward only: allowed.
#include "animation/SoundAnimation.h"
#include "audio/AQPlayer.h"
#include "audio/fft/TalkLevelReceiver.h"
#include "online/ZIZodureduv.h"
#include "platform/foundation/Clock.h"
#include <platform/ui/View.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
