#include "Scenery.h"

#include "Character.h"
#include "Paint.h"
#include "Props.h"
#include "Rng.h"

#include <cmath>
#include <vector>

namespace resgen {
namespace {

struct Disc {
    double x, y, r;
};

bool overlaps(const std::vector<Disc>& discs, double x, double y, double r, double spacing) {
    for (const Disc& d : discs)
        if (std::hypot(d.x - x, d.y - y) < (d.r + r) * spacing) return true;
    return false;
}

// A red blood cell seen at a tilt: a disc with a darker dimple in the middle.
void drawBloodCell(cairo_t* cr, double x, double y, double r, double tilt, double turn, double u) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, turn);
    // Shadow.
    cairo_save(cr);
    cairo_translate(cr, 3 * u, 4 * u);
    cairo_scale(cr, r, r * tilt);
    cairo_pattern_t* s = cairo_pattern_create_radial(0, 0, 0.6, 0, 0, 1.15);
    cairo_pattern_add_color_stop_rgba(s, 0, 0.2, 0.0, 0.03, 0.35);
    cairo_pattern_add_color_stop_rgba(s, 1, 0.2, 0.0, 0.03, 0.0);
    useSource(cr, s);
    cairo_arc(cr, 0, 0, 1.15, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_scale(cr, r, r * tilt);
    // Body with a thick rim.
    cairo_pattern_t* body = cairo_pattern_create_radial(-0.15, -0.2, 0.05, 0, 0, 1.0);
    cairo_pattern_add_color_stop_rgb(body, 0, 0.93, 0.36, 0.38);
    cairo_pattern_add_color_stop_rgb(body, 0.75, 0.84, 0.2, 0.24);
    cairo_pattern_add_color_stop_rgb(body, 1, 0.62, 0.08, 0.13);
    useSource(cr, body);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_fill(cr);
    // Dimple.
    cairo_pattern_t* dimple = cairo_pattern_create_radial(0.05, 0.08, 0.0, 0.05, 0.08, 0.55);
    cairo_pattern_add_color_stop_rgba(dimple, 0, 0.55, 0.05, 0.1, 0.75);
    cairo_pattern_add_color_stop_rgba(dimple, 0.7, 0.62, 0.08, 0.12, 0.35);
    cairo_pattern_add_color_stop_rgba(dimple, 1, 0.62, 0.08, 0.12, 0.0);
    useSource(cr, dimple);
    cairo_arc(cr, 0.05, 0.08, 0.55, 0, 2 * kPi);
    cairo_fill(cr);
    // Light on the upper rim and inside the lower dimple edge.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 0.12);
    cairo_set_source_rgba(cr, 1.0, 0.72, 0.7, 0.45);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 0.82, 3.6, 5.2);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.08);
    cairo_set_source_rgba(cr, 1.0, 0.6, 0.6, 0.3);
    cairo_new_path(cr);
    cairo_arc(cr, 0.05, 0.08, 0.5, 0.5, 2.4);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.04);
    cairo_set_source_rgba(cr, 0.35, 0.0, 0.05, 0.4);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void softDisc(cairo_t* cr, double x, double y, double r, Colour c, double alpha) {
    cairo_pattern_t* g = cairo_pattern_create_radial(x, y, 0, x, y, r);
    addStop(g, 0, c, alpha);
    addStop(g, 0.7, c, alpha * 0.7);
    addStop(g, 1, c, 0);
    useSource(cr, g);
    circlePath(cr, x, y, r);
    cairo_fill(cr);
}

// The glassy round base shared by the toy buttons.
void drawBubble(cairo_t* cr, double size, Colour tint) {
    const double c = size / 2, r = size * 0.46;
    cairo_pattern_t* shadow =
        cairo_pattern_create_radial(c, c + size * 0.03, r * 0.8, c, c + size * 0.03, r * 1.08);
    cairo_pattern_add_color_stop_rgba(shadow, 0, 0, 0, 0, 0.35);
    cairo_pattern_add_color_stop_rgba(shadow, 1, 0, 0, 0, 0);
    useSource(cr, shadow);
    circlePath(cr, c, c + size * 0.03, r * 1.08);
    cairo_fill(cr);
    cairo_pattern_t* g = cairo_pattern_create_radial(c - r * 0.3, c - r * 0.35, r * 0.1, c, c, r);
    addStop(g, 0, mix(tint, palette::white, 0.7), 0.92);
    addStop(g, 0.7, tint, 0.85);
    addStop(g, 1, mix(tint, Colour{0, 0, 0}, 0.35), 0.9);
    useSource(cr, g);
    circlePath(cr, c, c, r);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, size * 0.035);
    setColour(cr, palette::white, 0.85);
    cairo_stroke(cr);
}

void drawBubbleGloss(cairo_t* cr, double size) {
    const double c = size / 2, r = size * 0.46;
    cairo_save(cr);
    cairo_translate(cr, c - r * 0.25, c - r * 0.55);
    cairo_scale(cr, r * 0.6, r * 0.3);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, -1, 0, 1);
    addStop(g, 0, palette::white, 0.7);
    addStop(g, 1, palette::white, 0.0);
    useSource(cr, g);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawInfoGlyph(cairo_t* cr, double size) {
    const double c = size / 2;
    cairo_new_path(cr);
    circlePath(cr, c, c - size * 0.19, size * 0.07);
    roundedRectPath(cr, c - size * 0.06, c - size * 0.07, size * 0.12, size * 0.33, size * 0.05);
    setColour(cr, palette::white);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, size * 0.03);
    setColour(cr, Colour{0.05, 0.25, 0.3});
    cairo_stroke(cr);
}

} // namespace

void drawBloodBackground(cairo_t* cr, int width, int height) {
    const double u = width / 320.0;
    const double w = width, h = height;
    cairo_pattern_t* base = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(base, 0, 0.36, 0.03, 0.07);
    cairo_pattern_add_color_stop_rgb(base, 0.5, 0.58, 0.08, 0.12);
    cairo_pattern_add_color_stop_rgb(base, 1, 0.40, 0.04, 0.08);
    useSource(cr, base);
    cairo_paint(cr);
    cairo_pattern_t* glow = cairo_pattern_create_radial(w * 0.5, h * 0.55, 0, w * 0.5, h * 0.55, h * 0.75);
    cairo_pattern_add_color_stop_rgba(glow, 0, 0.85, 0.25, 0.28, 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 1, 0.85, 0.25, 0.28, 0.0);
    useSource(cr, glow);
    cairo_paint(cr);

    Rng rng(1961);
    // Folds of the vessel wall: broad soft bands with a fine line along each.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 7; ++i) {
        double y0 = h * (i + rng.range(0.1, 0.9)) / 7, amp = rng.range(20, 45) * u,
               phase = rng.range(0, 2 * kPi);
        double slope = rng.range(-0.25, 0.25) * h / 7;
        cairo_new_path(cr);
        for (int k = 0; k <= 40; ++k) {
            double x = -20 * u + (w + 40 * u) * k / 40;
            cairo_line_to(cr, x, y0 + slope * k / 40 + amp * std::sin(phase + k * 0.16));
        }
        cairo_set_line_width(cr, rng.range(18, 34) * u);
        cairo_set_source_rgba(cr, 0.95, 0.45, 0.45, 0.05);
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, 1.2 * u);
        cairo_set_source_rgba(cr, 1.0, 0.6, 0.6, 0.12);
        cairo_stroke(cr);
    }
    // Far cells, out of focus.
    for (int i = 0; i < 16; ++i) {
        double r = rng.range(30, 64) * u;
        Colour c = i % 3 == 0 ? Colour{0.95, 0.35, 0.38} : Colour{0.55, 0.06, 0.1};
        softDisc(cr, rng.range(0, w), rng.range(0, h), r, c, rng.range(0.18, 0.3));
    }
    // Cells further back: smaller and faded, for depth.
    for (int i = 0; i < 10; ++i) {
        double r = rng.range(9, 14) * u;
        double x = rng.range(0, w), y = rng.range(0, h), tilt = rng.range(0.5, 1.0), turn = rng.range(0, kPi);
        cairo_push_group(cr);
        drawBloodCell(cr, x, y, r, tilt, turn, u * 0.5);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, 0.45);
    }
    // Near cells, sharp, spread out so the characters keep room to stand out.
    std::vector<Disc> cells;
    for (int tries = 0; cells.size() < 13 && tries < 2000; ++tries) {
        double r = rng.range(16, 30) * u;
        double x = rng.range(-0.5 * r, w + 0.5 * r), y = rng.range(-0.5 * r, h + 0.5 * r);
        double tilt = rng.range(0.55, 1.0), turn = rng.range(0, kPi);
        if (overlaps(cells, x, y, r, 1.7)) continue;
        cells.push_back({x, y, r});
        drawBloodCell(cr, x, y, r, tilt, turn, u);
    }
    // Platelets.
    for (int i = 0; i < 10; ++i) {
        double x = rng.range(0, w), y = rng.range(0, h), r = rng.range(1.8, 3.2) * u;
        softDisc(cr, x, y, r * 1.8, Colour{1.0, 0.8, 0.6}, 0.18);
        ellipsePath(cr, x, y, r, r * 0.7);
        cairo_set_source_rgba(cr, 1.0, 0.85, 0.7, 0.5);
        cairo_fill(cr);
    }
    // Vignette.
    cairo_pattern_t* v = cairo_pattern_create_radial(w * 0.5, h * 0.5, h * 0.3, w * 0.5, h * 0.5, h * 0.78);
    cairo_pattern_add_color_stop_rgba(v, 0, 0.08, 0, 0.02, 0.0);
    cairo_pattern_add_color_stop_rgba(v, 1, 0.08, 0, 0.02, 0.55);
    useSource(cr, v);
    cairo_paint(cr);
}

void drawRecordButton(cairo_t* cr, int size, int state) {
    const double c = size / 2.0, s = size;
    // Metal ring.
    cairo_pattern_t* ring = cairo_pattern_create_linear(0, 0, 0, s);
    cairo_pattern_add_color_stop_rgb(ring, 0, 0.97, 0.97, 0.98);
    cairo_pattern_add_color_stop_rgb(ring, 1, 0.55, 0.57, 0.62);
    useSource(cr, ring);
    circlePath(cr, c, c, s * 0.46);
    cairo_fill(cr);
    cairo_pattern_t* face = cairo_pattern_create_radial(c, c - s * 0.1, s * 0.05, c, c, s * 0.38);
    cairo_pattern_add_color_stop_rgb(face, 0, 0.30, 0.30, 0.34);
    cairo_pattern_add_color_stop_rgb(face, 1, 0.10, 0.10, 0.12);
    useSource(cr, face);
    circlePath(cr, c, c, s * 0.38);
    cairo_fill(cr);
    if (state == 3) {
        // Replay: a green play triangle.
        cairo_new_path(cr);
        cairo_move_to(cr, c - s * 0.1, c - s * 0.17);
        cairo_line_to(cr, c + s * 0.19, c);
        cairo_line_to(cr, c - s * 0.1, c + s * 0.17);
        cairo_close_path(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, c - s * 0.17, 0, c + s * 0.17);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.6, 1.0, 0.55);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.15, 0.65, 0.2);
        useSource(cr, g);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, s * 0.02);
        cairo_set_source_rgb(cr, 0.05, 0.3, 0.08);
        cairo_stroke(cr);
    } else {
        // Record dot: lit, idle or dim.
        const double r = s * (state == 0 ? 0.22 : 0.2);
        Colour light = state == 0   ? Colour{1.0, 0.55, 0.5}
                       : state == 1 ? Colour{1.0, 0.35, 0.32}
                                    : Colour{0.5, 0.1, 0.1};
        Colour dark = state == 0   ? Colour{0.9, 0.05, 0.05}
                      : state == 1 ? Colour{0.72, 0.02, 0.02}
                                   : Colour{0.28, 0.02, 0.02};
        if (state == 0) softDisc(cr, c, c, s * 0.36, Colour{1.0, 0.2, 0.15}, 0.7);
        cairo_pattern_t* g = cairo_pattern_create_radial(c - r * 0.3, c - r * 0.35, r * 0.1, c, c, r);
        addStop(g, 0, light);
        addStop(g, 1, dark);
        useSource(cr, g);
        circlePath(cr, c, c, r);
        cairo_fill(cr);
        setColour(cr, palette::white, state == 2 ? 0.25 : 0.7);
        ellipsePath(cr, c - r * 0.3, c - r * 0.45, r * 0.35, r * 0.2);
        cairo_fill(cr);
    }
    // Gloss over the ring.
    cairo_set_line_width(cr, s * 0.03);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_new_path(cr);
    cairo_arc(cr, c, c, s * 0.42, 3.6, 5.6);
    cairo_stroke(cr);
}

void drawToyButton(cairo_t* cr, int size, ToyIcon icon, bool enabled) {
    const double s = size, c = s / 2;
    cairo_push_group(cr);
    Colour tint = icon == ToyIcon::About ? Colour{0.25, 0.7, 0.8} : Colour{0.55, 0.85, 1.0};
    drawBubble(cr, s, tint);
    cairo_save(cr);
    switch (icon) {
    case ToyIcon::Donut:
        cairo_translate(cr, c, c + s * 0.02);
        cairo_scale(cr, s * 0.95, s * 0.95);
        drawDonut(cr, DonutFlavour::Pink, 0);
        break;
    case ToyIcon::Pill:
        cairo_translate(cr, c, c);
        cairo_rotate(cr, 0.3);
        cairo_scale(cr, s * 0.24, s * 0.24);
        drawPill(cr);
        break;
    case ToyIcon::Needle:
        // Tip at the lower left, plunger at the upper right.
        cairo_translate(cr, c - s * 0.33, c + s * 0.33);
        cairo_rotate(cr, -kPi / 4);
        cairo_scale(cr, s * 0.33, s * 0.33);
        drawSyringe(cr, 0.5);
        break;
    case ToyIcon::About:
        drawInfoGlyph(cr, s);
        break;
    }
    cairo_restore(cr);
    drawBubbleGloss(cr, s);
    cairo_pop_group_to_source(cr);
    if (enabled) {
        cairo_paint(cr);
        return;
    }
    // Disabled: the same button, grey and faded.
    cairo_pattern_t* button = cairo_get_source(cr);
    cairo_pattern_reference(button);
    cairo_push_group(cr);
    cairo_set_source(cr, button);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_HSL_SATURATION);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_mask(cr, button);
    cairo_pattern_destroy(button);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.55);
}

void drawPillImage(cairo_t* cr, int offset, int diameter) {
    const double r = diameter / 2.0, c = offset + r;
    // A soft shadow just inside the margin.
    cairo_pattern_t* s = cairo_pattern_create_radial(c + r * 0.04, c + r * 0.08, r * 0.85, c + r * 0.04,
                                                     c + r * 0.08, r * 1.06);
    cairo_pattern_add_color_stop_rgba(s, 0, 0.1, 0, 0.05, 0.4);
    cairo_pattern_add_color_stop_rgba(s, 1, 0.1, 0, 0.05, 0.0);
    useSource(cr, s);
    circlePath(cr, c + r * 0.04, c + r * 0.08, r * 1.06);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, c, c);
    cairo_scale(cr, r, r);
    drawPill(cr);
    cairo_restore(cr);
}

void drawCloseButton(cairo_t* cr, int size) {
    const double s = size, c = s / 2;
    circlePath(cr, c, c, s * 0.44);
    cairo_set_source_rgba(cr, 0.1, 0.12, 0.14, 0.85);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, s * 0.06);
    setColour(cr, palette::white);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, s * 0.1);
    cairo_move_to(cr, c - s * 0.15, c - s * 0.15);
    cairo_line_to(cr, c + s * 0.15, c + s * 0.15);
    cairo_move_to(cr, c + s * 0.15, c - s * 0.15);
    cairo_line_to(cr, c - s * 0.15, c + s * 0.15);
    cairo_stroke(cr);
}

void drawAboutBackdrop(cairo_t* cr, int width, int height) {
    const double u = width / 320.0;
    roundedRectPath(cr, 8 * u, 8 * u, width - 16 * u, height - 16 * u, 18 * u);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.08, 0.30, 0.16);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.02, 0.14, 0.08);
    useSource(cr, g);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 3 * u);
    cairo_set_source_rgba(cr, 0.7, 1.0, 0.7, 0.8);
    cairo_stroke(cr);
    // A couple of friendly cells peeking in at the bottom.
    Pose wave;
    wave.eyes = EyeStyle::Happy;
    wave.smile = 1.4;
    for (int i = 0; i < 2; ++i) {
        cairo_save(cr);
        cairo_translate(cr, width * (i == 0 ? 0.2 : 0.82), height - 30 * u);
        cairo_scale(cr, (i == 0 ? 34 : 26) * u, (i == 0 ? 34 : 26) * u);
        Pose p = wave;
        p.angle = i == 0 ? -0.2 : 0.25;
        p.ciliaPhase = i * 2.0;
        drawCharacterInBodySpace(cr, p);
        cairo_restore(cr);
    }
}

void drawSharePanel(cairo_t* cr, int width, int height) {
    const double u = width / 280.0;
    roundedRectPath(cr, 3 * u, 3 * u, width - 6 * u, height - 6 * u, 16 * u);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgba(g, 0, 0.07, 0.26, 0.13, 0.92);
    cairo_pattern_add_color_stop_rgba(g, 1, 0.02, 0.12, 0.06, 0.92);
    useSource(cr, g);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 3 * u);
    setColour(cr, palette::membraneEdge);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 1.2 * u);
    setColour(cr, palette::membrane, 0.8);
    cairo_stroke(cr);
    // A small cell keeps watch in the top right corner.
    Pose watch;
    watch.eyes = EyeStyle::Happy;
    watch.smile = 1.0;
    watch.angle = 0.3;
    cairo_save(cr);
    cairo_translate(cr, width - 18 * u, 18 * u);
    cairo_scale(cr, 11 * u, 11 * u);
    drawCharacterInBodySpace(cr, watch);
    cairo_restore(cr);
}

void drawShareButton(cairo_t* cr, int width, int height) {
    const double r = height * 0.45;
    roundedRectPath(cr, 1.5, 1.5, width - 3, height - 3, r);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, height);
    addStop(g, 0, palette::cellLight);
    addStop(g, 1, palette::cellDark);
    useSource(cr, g);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    setColour(cr, palette::ink, 0.8);
    cairo_stroke(cr);
    glossSpot(cr, width * 0.5, height * 0.3, width * 0.4, height * 0.15, 0, 0.35);
}

void drawCheckMark(cairo_t* cr, int size) {
    const double s = size, c = s / 2;
    circlePath(cr, c, c, s * 0.45);
    cairo_set_source_rgb(cr, 0.15, 0.62, 0.22);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, s * 0.06);
    setColour(cr, palette::white);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, s * 0.12);
    cairo_move_to(cr, s * 0.28, s * 0.52);
    cairo_line_to(cr, s * 0.44, s * 0.68);
    cairo_line_to(cr, s * 0.72, s * 0.34);
    cairo_stroke(cr);
}

void drawMailMark(cairo_t* cr, int size) {
    const double s = size;
    roundedRectPath(cr, s * 0.08, s * 0.22, s * 0.84, s * 0.56, s * 0.06);
    cairo_set_source_rgb(cr, 0.96, 0.94, 0.86);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, s * 0.05);
    cairo_set_source_rgb(cr, 0.55, 0.12, 0.10);
    cairo_stroke(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, s * 0.1, s * 0.25);
    cairo_line_to(cr, s * 0.5, s * 0.55);
    cairo_line_to(cr, s * 0.9, s * 0.25);
    cairo_stroke(cr);
}

void drawGiftMark(cairo_t* cr, int size) {
    const double s = size;
    cairo_rectangle(cr, s * 0.14, s * 0.36, s * 0.72, s * 0.54);
    cairo_set_source_rgb(cr, 0.80, 0.12, 0.16);
    cairo_fill(cr);
    cairo_rectangle(cr, s * 0.44, s * 0.36, s * 0.12, s * 0.54);
    cairo_rectangle(cr, s * 0.14, s * 0.52, s * 0.72, s * 0.1);
    cairo_set_source_rgb(cr, 0.98, 0.84, 0.22);
    cairo_fill(cr);
    // The bow.
    cairo_set_line_width(cr, s * 0.08);
    circlePath(cr, s * 0.38, s * 0.26, s * 0.1);
    circlePath(cr, s * 0.62, s * 0.26, s * 0.1);
    cairo_stroke(cr);
}

} // namespace resgen
