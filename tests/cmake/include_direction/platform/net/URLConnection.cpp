// The area's implementation file picks its backend.
#include "platform/net/URLConnection.h"
#include "platform/net/backends/curl/CurlEngine.h"
