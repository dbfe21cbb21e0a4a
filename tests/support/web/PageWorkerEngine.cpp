/*
 * Builds web page engines for tests that run the page-worker program named by JIB_PAGE_WORKER,
 * either within the default page-worker bounds or within bounds the caller gives, drawing text
 * with the given rasterizer.
 */
#include "tests/support/web/PageWorkerEngine.h"

#include "platform/ui/backends/pageworker/PageWorkers.h"

namespace testweb {

std::string pageWorkerProgram() {
    return JIB_PAGE_WORKER;
}

std::unique_ptr<plat::WebPageEngine> makePageWorkerEngine(std::shared_ptr<plat::TextRasterizer> text) {
    return makePageWorkerEngine(std::move(text), plat::pageworker::pageWorkerBounds());
}

std::unique_ptr<plat::WebPageEngine> makePageWorkerEngine(std::shared_ptr<plat::TextRasterizer> text,
                                                          const plat::ProcessBounds& bounds) {
    return plat::pageworker::makeWebPageEngine({pageWorkerProgram()}, std::move(text), bounds);
}

} // namespace testweb
