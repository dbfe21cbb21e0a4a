#pragma once
// The page engine a front end installs: each layout in a page worker process, the one this
// build made, with the product's bounds unless others are given.
#include "platform/foundation/BoundedProcess.h"
#include "platform/ui/WebPage.h"
#include "platform/ui/render/TextRasterizer.h"

#include <memory>
#include <string>

namespace testweb {

// The page worker program of this build.
std::string pageWorkerProgram();

std::unique_ptr<plat::WebPageEngine> makePageWorkerEngine(std::shared_ptr<plat::TextRasterizer> text);
std::unique_ptr<plat::WebPageEngine> makePageWorkerEngine(std::shared_ptr<plat::TextRasterizer> text,
                                                          const plat::ProcessBounds& bounds);

} // namespace testweb
