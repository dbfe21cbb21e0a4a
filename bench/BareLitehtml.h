#pragma once
// Bare litehtml 0.6 with a minimal container: the web view's default style sheet, text
// measured with the real fonts (the sdl_ttf TextRasterizer, every width measured afresh),
// a 320x480 screen, nothing drawn, nothing fetched. Its root is litehtml's own, or one
// made by `makeRoot`: what litehtml costs a page without the web view around it.
#include "platform/ui/backends/litehtml/DefaultStyleSheet.h"
#include "platform/ui/render/TextRasterizer.h"

#include <litehtml/litehtml.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench_support {

class BareLitehtml final : public litehtml::document_container {
  public:
    using RootMaker =
        std::function<std::shared_ptr<litehtml::element>(const std::shared_ptr<litehtml::document>&)>;

    BareLitehtml(std::shared_ptr<plat::TextRasterizer> text, RootMaker makeRoot = {})
        : text_(std::move(text)), makeRoot_(std::move(makeRoot)) {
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
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override {
        if (!text || !*text || handle < 1 || handle > fonts_.size()) return 0;
        const Font& font = fonts_[handle - 1];
        return text_->measure(text, font.size, font.bold);
    }
    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t*, litehtml::uint_ptr, litehtml::web_color,
                   const litehtml::position&) override {}
    int pt_to_px(int pt) const override { return pt * 4 / 3; }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
    void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
    void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& size) override {
        size.width = size.height = 0;
    }
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint&) override {}
    void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&,
                      bool) override {}
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
    void import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) override {
        text.clear();
    }
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
    void del_clip() override {}
    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, 320, 480);
    }
    std::shared_ptr<litehtml::element>
    create_element(const litehtml::tchar_t* tag, const litehtml::string_map&,
                   const std::shared_ptr<litehtml::document>& doc) override {
        return makeRoot_ && tag && litehtml::tstring(tag) == "html" ? makeRoot_(doc) : nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = 320;
        media.height = media.device_height = 480;
        media.color = 8;
        media.color_index = 0;
        media.monochrome = 0;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }

  private:
    struct Font {
        int size;
        bool bold;
    };
    std::shared_ptr<plat::TextRasterizer> text_;
    RootMaker makeRoot_;
    litehtml::context context_;
    std::vector<Font> fonts_;
};

} // namespace bench_support
