// An area the platform's line does not name.
#include "platform/foundation/Clock.h"
