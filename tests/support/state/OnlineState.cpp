// The online services' program-wide state: the grid data and the news client, which a
// run makes once and keeps.
#include "online/grid/AppsGridNews.h"
#include "online/news/QuorvelNews.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    QuorvelNews::resetSharedNews();
    AppsGridNews::resetSharedAppsGridNews();
}

const bool registered = testenv::registerLibraryState({testenv::StateLevel::Online, putBack, putBack});

} // namespace
