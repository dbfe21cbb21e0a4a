// The online services' program-wide state: the grid data and the news client, which a
// run makes once and keeps, and the one-time usage events already sent.
#include "online/ZIZodureduv.h"
#include "online/grid/AppsGridNews.h"
#include "online/news/QuorvelNews.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    QuorvelNews::resetSharedNews();
    AppsGridNews::resetSharedAppsGridNews();
    ZIZodureduv::resetOneTimeEvents();
}

const bool registered = testenv::registerLibraryState({JIB_STATE_LAYER, putBack, putBack});

} // namespace
