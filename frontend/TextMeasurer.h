#pragma once
// Views measure their text (alerts that grow with their message, text views that scroll)
// as the renderer's text draws it while a front end runs.
#include "platform/ui/render/RenderedTextMeasurer.h"

#include <memory>

namespace frontend {

class InstalledTextMeasurer {
  public:
    explicit InstalledTextMeasurer(std::shared_ptr<plat::TextRasterizer> text) : measurer_(std::move(text)) {
        plat::installTextMeasurer(&measurer_);
    }
    ~InstalledTextMeasurer() { plat::installTextMeasurer(nullptr); }
    InstalledTextMeasurer(const InstalledTextMeasurer&) = delete;
    InstalledTextMeasurer& operator=(const InstalledTextMeasurer&) = delete;

  private:
    plat::RenderedTextMeasurer measurer_;
};

} // namespace frontend
