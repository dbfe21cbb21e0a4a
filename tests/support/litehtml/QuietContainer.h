#pragma once
// What litehtml asks of its host while it parses and lays out a page, answered quietly:
// nothing drawn, nothing fetched, a 320x480 screen, and (QuietContainer) fixed font metrics.
#include <litehtml/litehtml.h>

#include <functional>
#include <memory>

namespace testweb {

using ElementMaker = std::function<std::shared_ptr<litehtml::element>(
    const litehtml::tchar_t* tag, const std::shared_ptr<litehtml::document>& doc)>;

// Draws nothing, fetches nothing, shows a 320x480 screen; the elements litehtml makes come
// from `makeElement` where it makes one (nullptr: litehtml's own). Fonts are the derived
// class's.
class SilentContainer : public litehtml::document_container {
  public:
    explicit SilentContainer(ElementMaker makeElement = {}) : makeElement_(std::move(makeElement)) {}

    void delete_font(litehtml::uint_ptr) override {}
    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t*, litehtml::uint_ptr, litehtml::web_color,
                   const litehtml::position&) override {}
    int get_default_font_size() const override { return 16; }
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
        return makeElement_ && tag ? makeElement_(tag, doc) : nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }

  private:
    ElementMaker makeElement_;
};

// Fixed font metrics: a font's height its size, each byte of text 8 pixels wide.
class QuietContainer final : public SilentContainer {
  public:
    using SilentContainer::SilentContainer;

    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int, litehtml::font_style, unsigned,
                                   litehtml::font_metrics* fm) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr) override;
    int pt_to_px(int pt) const override { return pt; }
    const litehtml::tchar_t* get_default_font_name() const override { return "sans"; }
};

} // namespace testweb
