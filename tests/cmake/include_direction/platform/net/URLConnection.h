// An interface's header names no backend: whoever includes it would get the backend too.
#include "platform/net/backends/curl/CurlEngine.h"
