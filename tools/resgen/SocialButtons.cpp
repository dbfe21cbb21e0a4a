#include "SocialButtons.h"

#include "Output.h"
#include "Paint.h"

#include <algorithm>
#include <stdexcept>

namespace resgen {

namespace {

constexpr Colour kSkyBlue{0.33, 0.45, 0.72};
constexpr Colour kDeepBlue{0.17, 0.26, 0.50};
constexpr Colour kPaper{0.97, 0.98, 1.0};

const SocialPicture kPictures[] = {
    {"fbicon.png", 16, 16},     {"close.png", 24, 24},       {"login.png", 92, 24},
    {"login_down.png", 92, 24}, {"login2.png", 196, 32},     {"login2_down.png", 196, 32},
    {"logout.png", 84, 24},     {"logout_down.png", 84, 24},
};

// Two linked rings, the client's mark: a cell reaching out to another.
void drawMark(cairo_t* cr, double x, double y, double size, Colour colour) {
    const double r = size * 0.26;
    cairo_set_line_width(cr, size * 0.12);
    setColour(cr, colour);
    circlePath(cr, x + size * 0.36, y + size * 0.5, r);
    cairo_stroke(cr);
    circlePath(cr, x + size * 0.64, y + size * 0.5, r);
    cairo_stroke(cr);
}

void drawIcon(cairo_t* cr, int size) {
    roundedRectPath(cr, 0.5, 0.5, size - 1, size - 1, size * 0.2);
    setColour(cr, kPaper);
    cairo_fill(cr);
    drawMark(cr, 1, 1, size - 2, kDeepBlue);
}

void drawClose(cairo_t* cr, int size) {
    const double c = size / 2.0;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, size * 0.12);
    setColour(cr, kPaper, 0.9);
    cairo_move_to(cr, c - size * 0.2, c - size * 0.2);
    cairo_line_to(cr, c + size * 0.2, c + size * 0.2);
    cairo_move_to(cr, c + size * 0.2, c - size * 0.2);
    cairo_line_to(cr, c - size * 0.2, c + size * 0.2);
    cairo_stroke(cr);
}

// A pill-shaped face with the mark on a light badge at its left and a word at its right.
void drawFace(cairo_t* cr, int width, int height, const char* word, bool down) {
    const double radius = height * 0.3;
    roundedRectPath(cr, 0.5, 0.5, width - 1, height - 1, radius);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, height);
    addStop(g, 0, down ? kDeepBlue : kSkyBlue);
    addStop(g, 1, down ? mix(kDeepBlue, Colour{0, 0, 0}, 0.3) : kDeepBlue);
    useSource(cr, g);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    setColour(cr, mix(kDeepBlue, Colour{0, 0, 0}, 0.4));
    cairo_stroke(cr);

    const double badge = height - 6.0;
    roundedRectPath(cr, 3, 3, badge, badge, badge * 0.2);
    setColour(cr, kPaper);
    cairo_fill(cr);
    drawMark(cr, 4, 4, badge - 2, kDeepBlue);

    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, std::min(height * 0.5, 13.0));
    cairo_text_extents_t extents;
    cairo_text_extents(cr, word, &extents);
    const double left = 3 + badge, room = width - left;
    setColour(cr, kPaper, down ? 0.8 : 1.0);
    cairo_move_to(cr, left + (room - extents.width) / 2 - extents.x_bearing,
                  height / 2.0 - extents.y_bearing - extents.height / 2);
    cairo_show_text(cr, word);
}

} // namespace

const SocialPicture* socialPictures(int* count) {
    *count = int(sizeof kPictures / sizeof kPictures[0]);
    return kPictures;
}

void writeSocialPicture(const SocialPicture& picture, const std::string& imagesDir) {
    Canvas canvas(picture.width, picture.height);
    cairo_t* cr = canvas.cr();
    const std::string& name = picture.name;
    const bool down = name.find("_down") != std::string::npos;
    if (name == "fbicon.png")
        drawIcon(cr, picture.width);
    else if (name == "close.png")
        drawClose(cr, picture.width);
    else if (name.rfind("login2", 0) == 0)
        drawFace(cr, picture.width, picture.height, "Connect with us", down);
    else if (name.rfind("login", 0) == 0)
        drawFace(cr, picture.width, picture.height, "Connect", down);
    else if (name.rfind("logout", 0) == 0)
        drawFace(cr, picture.width, picture.height, "Log out", down);
    else
        throw std::runtime_error("no drawing for " + name);
    writePng(canvas.surface.get(), imagesDir + "/" + name);
}

} // namespace resgen
