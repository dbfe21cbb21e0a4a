#pragma once
// Bare litehtml 0.6 with a minimal container: the web view's default style sheet, text
// measured with the real fonts (the sdl_ttf TextRasterizer, every width measured afresh),
// a 320x480 screen, nothing drawn, nothing fetched. Its root is litehtml's own, or one
// made by `makeRoot`: what litehtml costs a page without the web view around it.
#include "platform/ui/backends/litehtml/DefaultStyleSheet.h"
#include "platform/ui/render/TextRasterizer.h"
#include "tests/support/litehtml/QuietContainer.h"

#include <litehtml/litehtml.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench_support {

class BareLitehtml final : public testweb::SilentContainer {
  public:
    using RootMaker =
        std::function<std::shared_ptr<litehtml::element>(const std::shared_ptr<litehtml::document>&)>;

    BareLitehtml(std::shared_ptr<plat::TextRasterizer> text, const RootMaker& makeRoot = {})
        : SilentContainer(
              [makeRoot](const litehtml::tchar_t* tag, const std::shared_ptr<litehtml::document>& doc) {
                  return makeRoot && litehtml::tstring(tag) == "html" ? makeRoot(doc) : nullptr;
              }),
          text_(std::move(text)) {
        context_.load_master_stylesheet(plat::litehtml_pages::kDefaultStyleSheet);
    }

    // Parses and styles the page.
    litehtml::document::ptr open(const std::string& html) {
        fonts_.clear();
        return litehtml::document::createFromUTF8(html.c_str(), this, &context_);
    }

    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style,
                                   unsigned, litehtml::font_metrics* fm) override {
        const Font font{std::clamp(size, 1, 256), weight >= 600};
        const auto metrics = text_->metrics(font.size, font.bold);
        if (fm) {
            fm->height = metrics.height;
            fm->ascent = metrics.height * 4 / 5;
            fm->descent = metrics.height - fm->ascent;
            fm->x_height = font.size / 2;
            fm->draw_spaces = false;
        }
        fonts_.push_back(font);
        return fonts_.size();
    }
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override {
        if (!text || !*text || handle < 1 || handle > fonts_.size()) return 0;
        const Font& font = fonts_[handle - 1];
        return text_->measure(text, font.size, font.bold);
    }
    int pt_to_px(int pt) const override { return pt * 4 / 3; }
    const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }

  private:
    struct Font {
        int size;
        bool bold;
    };
    std::shared_ptr<plat::TextRasterizer> text_;
    litehtml::context context_;
    std::vector<Font> fonts_;
};

} // namespace bench_support
