// Down the platform's own line: ui over graphics and net, all over the foundation.
#include "platform/foundation/Clock.h"
#include "platform/graphics/Image.h"
#include "platform/net/URLRequest.h"
