#pragma once
// Web views lay their pages out in page worker processes (the program beside this one) and
// draw them with the renderer's text while a front end runs.
#include "platform/ui/WebPage.h"
#include "platform/ui/backends/pageworker/PageWorkers.h"

#include <memory>

namespace frontend {

class InstalledWebPages {
  public:
    explicit InstalledWebPages(std::shared_ptr<plat::TextRasterizer> text)
        : engine_(plat::pageworker::makeWebPageEngine({plat::pageworker::pageWorkerBesideProgram()},
                                                      std::move(text))) {
        plat::installWebPageEngine(engine_.get());
    }
    ~InstalledWebPages() { plat::installWebPageEngine(nullptr); }
    InstalledWebPages(const InstalledWebPages&) = delete;
    InstalledWebPages& operator=(const InstalledWebPages&) = delete;

  private:
    std::unique_ptr<plat::WebPageEngine> engine_;
};

} // namespace frontend
