/*
 * Gives QuietContainer fixed font metrics and SilentContainer a fixed 320x480 screen's media
 * features.
 */
#include "tests/support/litehtml/QuietContainer.h"

namespace testweb {

litehtml::uint_ptr QuietContainer::create_font(const litehtml::tchar_t*, int size, int, litehtml::font_style,
                                               unsigned, litehtml::font_metrics* fm) {
    if (fm) {
        fm->height = size;
        // Integer arithmetic: for size 16, ascent is 12, descent 4 and x-height 8.
        fm->ascent = size * 4 / 5;
        fm->descent = size - fm->ascent;
        fm->x_height = size / 2;
        fm->draw_spaces = true;
    }
    // Every font gets the same handle, 1; delete_font ignores it.
    return 1;
}

int QuietContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr) {
    // Counts bytes, not characters, so a two-byte UTF-8 letter measures 16 pixels.
    return int(litehtml::tstring(text).size()) * 8;
}

void SilentContainer::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = 320;
    media.height = media.device_height = 480;
    media.color = 8;
    media.color_index = 0;
    media.monochrome = 0;
    media.resolution = 96;
}

} // namespace testweb
