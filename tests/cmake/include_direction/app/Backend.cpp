// A backend's header from above the platform: the application goes through the interface.
#include "platform/net/URLConnection.h"
#include "platform/net/backends/curl/CurlEngine.h"
