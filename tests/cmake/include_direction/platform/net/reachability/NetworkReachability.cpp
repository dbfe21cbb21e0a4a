// A folder of an area picks the backends beside it.
#include "platform/net/reachability/backends/netlink/NetlinkReachability.h"
