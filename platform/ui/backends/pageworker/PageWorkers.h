#pragma once
// Page worker backend of the web view's pages: layouts run in worker processes apart
// from the program, the page worker program (frontend/pageworker, which lays pages out
// with the litehtml backend), each started under the kernel's bounds
// (platform/foundation/BoundedProcess.h), as a browser isolates its renderers: a page that
// crashes the engine, or would cost it without end, costs a refusal, never the program.
// The worker's start and each page it is asked for have the whole bounds.
//
// Gives: WebPageEngine (platform/ui/WebPage.h): the request goes to the worker and its
// answer comes back, read as input from a stranger (WebPageWire.h), on a thread of the
// layout's own, and reaches the main run loop, whose virtual clock waits for it; a worker
// past its processor time or the clock is refused as taking too long, past its memory (or
// an answer too large) as needing too much memory, and one that crashed, could not start
// or answered something malformed as a page that could not be laid out. Dropping a job
// kills its worker. A worker that answered is kept for the next pages (two at most, each
// asked within the whole bounds again), and a spare is started with the engine, because a
// worker's start costs more than most pages' layouts; one that grew past 64 MiB is let go.
// Painters draw with the software renderer (WebPagePainting.h).
// Leaves out: a worker for each site or page (a kept worker's fonts serve every page).
#include "platform/foundation/BoundedProcess.h"
#include "platform/ui/WebPage.h"
#include "platform/ui/render/TextRasterizer.h"

#include <memory>
#include <string>
#include <vector>

namespace plat::pageworker {

// The worker's bounds in the product: a second and a half of processor time, ten seconds
// on the clock, 256 MiB beyond its start. Builds with a sanitizer, whose code runs several
// times slower and holds several times the memory, give it four times each.
ProcessBounds pageWorkerBounds();

// The page worker program beside the running program.
std::string pageWorkerBesideProgram();

// `command` starts the worker (its path and arguments).
std::unique_ptr<WebPageEngine> makeWebPageEngine(std::vector<std::string> command,
                                                 std::shared_ptr<TextRasterizer> text,
                                                 const ProcessBounds& bounds = pageWorkerBounds());

} // namespace plat::pageworker
