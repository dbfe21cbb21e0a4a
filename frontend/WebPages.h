#pragma once
// Web views lay out and draw their pages with litehtml and the renderer's text while a
// front end runs.
#include "platform/ui/WebPage.h"
#include "platform/ui/backends/litehtml/LitehtmlPages.h"

#include <memory>

namespace frontend {

class InstalledWebPages {
  public:
    explicit InstalledWebPages(std::shared_ptr<plat::TextRasterizer> text)
        : engine_(plat::litehtml_pages::makeWebPageEngine(std::move(text))) {
        plat::installWebPageEngine(engine_.get());
    }
    ~InstalledWebPages() { plat::installWebPageEngine(nullptr); }
    InstalledWebPages(const InstalledWebPages&) = delete;
    InstalledWebPages& operator=(const InstalledWebPages&) = delete;

  private:
    std::unique_ptr<plat::WebPageEngine> engine_;
};

} // namespace frontend
