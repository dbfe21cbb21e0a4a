#include "Props.h"

#include "Paint.h"
#include "Rng.h"

#include <cmath>

namespace resgen {
namespace {

using namespace palette;

void drawTear(cairo_t* cr, double alpha) {
    // A drop with its tip up; size 1 is about 0.2 radii tall.
    cairo_new_path(cr);
    cairo_move_to(cr, 0, -0.13);
    cairo_curve_to(cr, 0.03, -0.06, 0.075, -0.02, 0.075, 0.02);
    cairo_arc(cr, 0, 0.02, 0.075, 0, kPi);
    cairo_curve_to(cr, -0.075, -0.02, -0.03, -0.06, 0, -0.13);
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_radial(-0.02, 0.0, 0.01, 0, 0.02, 0.1);
    addStop(g, 0, white, alpha);
    addStop(g, 1, tear, alpha);
    useSource(cr, g);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.018);
    setColour(cr, Colour{0.15, 0.45, 0.80}, alpha);
    cairo_stroke(cr);
    setColour(cr, white, alpha * 0.9);
    circlePath(cr, -0.03, 0.0, 0.018);
    cairo_fill(cr);
}

Colour sparkleColour(int variant) {
    switch (variant) {
    case 1:
        return serumLight;
    case 2:
        return Colour{0.75, 1.0, 0.7};
    default:
        return Colour{1.0, 0.97, 0.75};
    }
}

void drawGoo(cairo_t* cr, double alpha, int variant) {
    // An irregular droplet of cell goo.
    Rng rng(uint64_t(variant) * 7919 + 13);
    cairo_new_path(cr);
    const int n = 10;
    double radii[n];
    for (double& r : radii)
        r = 0.09 * rng.range(0.8, 1.2);
    for (int i = 0; i <= n; ++i) {
        double a = 2 * kPi * i / n;
        double r = radii[i % n];
        cairo_line_to(cr, r * std::cos(a), r * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_radial(-0.03, -0.03, 0.01, 0, 0, 0.11);
    addStop(g, 0, cellLight, alpha);
    addStop(g, 1, cellMid, 0.95 * alpha);
    useSource(cr, g);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.02);
    setColour(cr, membraneEdge, 0.8 * alpha);
    cairo_stroke(cr);
    setColour(cr, white, 0.7 * alpha);
    circlePath(cr, -0.03, -0.03, 0.025);
    cairo_fill(cr);
}

void drawPuff(cairo_t* cr, double alpha) {
    static const double blobs[][3] = {
        {0, 0, 0.2}, {-0.17, 0.05, 0.14}, {0.17, 0.04, 0.15}, {-0.06, -0.13, 0.14}, {0.09, -0.12, 0.13}};
    cairo_new_path(cr);
    for (const auto& b : blobs)
        circlePath(cr, b[0], b[1], b[2]);
    setColour(cr, white, 0.75 * alpha);
    cairo_fill(cr);
}

void drawCrumb(cairo_t* cr, double alpha, int variant) {
    static const Colour colours[] = {
        {0.85, 0.6, 0.3}, {1.0, 0.55, 0.75}, {1.0, 0.62, 0.2}, {0.45, 0.25, 0.12}};
    cairo_new_path(cr);
    cairo_move_to(cr, -0.03, -0.02);
    cairo_line_to(cr, 0.025, -0.03);
    cairo_line_to(cr, 0.035, 0.02);
    cairo_line_to(cr, -0.01, 0.035);
    cairo_close_path(cr);
    setColour(cr, colours[variant % 4], alpha);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.01);
    setColour(cr, Colour{0.35, 0.2, 0.08}, alpha);
    cairo_stroke(cr);
}

void drawSoundArcs(cairo_t* cr, double alpha) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 3; ++i) {
        double r = 0.24 + 0.1 * i;
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, r, -0.7, 0.7);
        cairo_set_line_width(cr, 0.06);
        setColour(cr, ink, 0.35 * alpha);
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, 0.035);
        setColour(cr, white, alpha * (1 - 0.2 * i));
        cairo_stroke(cr);
    }
}

// A pseudopod cupped like a hand at the side of the head: an arm and a crescent
// palm opening towards the sound.
void drawHand(cairo_t* cr, double alpha) {
    const Colour skin = mix(cellMid, cellLight, 0.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr);
    cairo_move_to(cr, 0.76, -0.28);
    cairo_curve_to(cr, 0.86, -0.32, 0.9, -0.4, 0.93, -0.5);
    cairo_set_line_width(cr, 0.16);
    setColour(cr, membraneEdge, 0.9 * alpha);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 0.11);
    setColour(cr, skin, alpha);
    cairo_stroke(cr);
    // Palm: the outer disc less a disc shifted up and right.
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, -3, -3, 6, 6);
    circlePath(cr, 1.1, -0.74, 0.17);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    circlePath(cr, 1.02, -0.64, 0.22);
    setColour(cr, skin, alpha);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.03);
    setColour(cr, membraneEdge, 0.9 * alpha);
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_new_path(cr);
    cairo_arc(cr, 1.1, -0.74, 0.17, 1.2, 3.6);
    cairo_set_line_width(cr, 0.03);
    setColour(cr, membraneEdge, 0.9 * alpha);
    cairo_stroke(cr);
    setColour(cr, white, 0.6 * alpha);
    circlePath(cr, 0.9, -0.66, 0.025);
    cairo_fill(cr);
}

void drawHeart(cairo_t* cr, double alpha) {
    cairo_new_path(cr);
    cairo_move_to(cr, 0, 0.09);
    cairo_curve_to(cr, -0.12, 0.0, -0.1, -0.1, -0.05, -0.1);
    cairo_curve_to(cr, -0.02, -0.1, 0, -0.07, 0, -0.05);
    cairo_curve_to(cr, 0, -0.07, 0.02, -0.1, 0.05, -0.1);
    cairo_curve_to(cr, 0.1, -0.1, 0.12, 0.0, 0, 0.09);
    cairo_close_path(cr);
    setColour(cr, Colour{1.0, 0.35, 0.5}, alpha);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.015);
    setColour(cr, Colour{0.6, 0.05, 0.2}, alpha);
    cairo_stroke(cr);
}

void drawRing(cairo_t* cr, double radius, double alpha) {
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, radius, 0, 2 * kPi);
    cairo_set_line_width(cr, 0.08);
    setColour(cr, white, 0.6 * alpha);
    cairo_stroke(cr);
}

// The splash of a popping cell: a goo star with a bright core.
void drawBurst(cairo_t* cr, double alpha) {
    Rng rng(99);
    cairo_new_path(cr);
    const int n = 22;
    for (int i = 0; i < n; ++i) {
        double a = 2 * kPi * i / n;
        double r = (i % 2 == 0) ? rng.range(0.95, 1.25) : rng.range(0.55, 0.7);
        cairo_line_to(cr, r * std::cos(a), r * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1.2);
    addStop(g, 0, white, 0.95 * alpha);
    addStop(g, 0.35, cellLight, 0.9 * alpha);
    addStop(g, 1, cellMid, 0.75 * alpha);
    useSource(cr, g);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.04);
    setColour(cr, membraneEdge, 0.7 * alpha);
    cairo_stroke(cr);
}

Colour frostingColour(DonutFlavour f) {
    switch (f) {
    case DonutFlavour::Pink:
        return {1.0, 0.52, 0.74};
    case DonutFlavour::Orange:
        return {1.0, 0.62, 0.18};
    case DonutFlavour::Brown:
        return {0.42, 0.22, 0.10};
    }
    return {1, 1, 1};
}

double frostingOuter(double a) {
    return 0.30 + 0.025 * std::sin(7 * a) + 0.012 * std::sin(11 * a + 1);
}
double frostingInner(double a) {
    return 0.155 + 0.01 * std::sin(5 * a + 0.5);
}

} // namespace

void drawDonut(cairo_t* cr, DonutFlavour flavour, int bites) {
    if (bites >= 3) return;
    cairo_save(cr);
    // Each bite is a round piece missing from the right; the scallops make it look bitten.
    static const double biteCentres[][2] = {{0.36, -0.06}, {0.14, 0.12}, {0.0, 0.0}};
    for (int i = 0; i < bites; ++i) {
        double x = biteCentres[i][0], y = biteCentres[i][1];
        cairo_new_path(cr);
        cairo_rectangle(cr, -2, -2, 4, 4);
        circlePath(cr, x, y, 0.2);
        circlePath(cr, x - 0.05, y - 0.17, 0.07);
        circlePath(cr, x - 0.09, y + 0.15, 0.07);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_scale(cr, 1.0, 0.8);
    // Dough.
    cairo_new_path(cr);
    circlePath(cr, 0, 0, 0.36);
    circlePath(cr, 0, 0, 0.11);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_pattern_t* dough = cairo_pattern_create_radial(-0.1, -0.12, 0.05, 0, 0, 0.38);
    addStop(dough, 0, Colour{1.0, 0.84, 0.55});
    addStop(dough, 0.7, Colour{0.90, 0.62, 0.30});
    addStop(dough, 1, Colour{0.70, 0.42, 0.18});
    useSource(cr, dough);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.022);
    setColour(cr, Colour{0.42, 0.22, 0.08});
    cairo_stroke(cr);
    // Frosting.
    cairo_new_path(cr);
    for (int i = 0; i <= 96; ++i) {
        double a = 2 * kPi * i / 96;
        cairo_line_to(cr, frostingOuter(a) * std::cos(a), frostingOuter(a) * std::sin(a) - 0.02);
    }
    cairo_close_path(cr);
    cairo_new_sub_path(cr);
    for (int i = 0; i <= 64; ++i) {
        double a = -2 * kPi * i / 64;
        cairo_line_to(cr, frostingInner(a) * std::cos(a), frostingInner(a) * std::sin(a) - 0.02);
    }
    cairo_close_path(cr);
    Colour icing = frostingColour(flavour);
    cairo_pattern_t* f = cairo_pattern_create_radial(-0.1, -0.14, 0.02, 0, 0, 0.34);
    addStop(f, 0, mix(icing, white, 0.45));
    addStop(f, 0.6, icing);
    addStop(f, 1, mix(icing, Colour{0, 0, 0}, 0.15));
    useSource(cr, f);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.015);
    setColour(cr, mix(icing, Colour{0, 0, 0}, 0.45));
    cairo_stroke(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // Shine on the icing.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 0.03);
    setColour(cr, white, 0.55);
    cairo_new_path(cr);
    cairo_arc(cr, 0, -0.02, 0.24, 3.5, 4.4);
    cairo_stroke(cr);
    // Sprinkles.
    static const Colour pinkSprinkles[] = {{1, 1, 1}, {0.3, 0.75, 1.0}, {1.0, 0.9, 0.2}, {0.5, 0.9, 0.4}};
    static const Colour orangeSprinkles[] = {{0.4, 0.2, 0.08}, {1, 1, 1}, {0.95, 0.3, 0.3}, {0.4, 0.2, 0.08}};
    static const Colour brownSprinkles[] = {{1, 1, 1}, {1.0, 0.5, 0.75}, {0.4, 0.8, 1.0}, {1.0, 0.85, 0.3}};
    const Colour* colours = flavour == DonutFlavour::Pink     ? pinkSprinkles
                            : flavour == DonutFlavour::Orange ? orangeSprinkles
                                                              : brownSprinkles;
    Rng rng(uint64_t(flavour) + 41);
    cairo_set_line_width(cr, 0.028);
    for (int i = 0; i < 16; ++i) {
        double a = 2 * kPi * (i + rng.range(-0.3, 0.3)) / 16;
        double r = rng.range(0.19, 0.27);
        double x = r * std::cos(a), y = r * std::sin(a) - 0.02, turn = rng.range(0, kPi);
        setColour(cr, colours[i % 4]);
        cairo_move_to(cr, x - 0.025 * std::cos(turn), y - 0.025 * std::sin(turn));
        cairo_line_to(cr, x + 0.025 * std::cos(turn), y + 0.025 * std::sin(turn));
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void drawPill(cairo_t* cr) {
    cairo_save(cr);
    circlePath(cr, 0, 0, 1);
    cairo_clip(cr);
    // Two halves split along a diagonal groove.
    cairo_pattern_t* top = cairo_pattern_create_radial(-0.4, -0.45, 0.1, 0, 0, 1.3);
    addStop(top, 0, white);
    addStop(top, 1, Colour{0.82, 0.86, 0.92});
    useSource(cr, top);
    cairo_paint(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, -1.2, 1.2);
    cairo_line_to(cr, 1.2, -1.2);
    cairo_line_to(cr, 1.2, 1.2);
    cairo_close_path(cr);
    cairo_pattern_t* bottom = cairo_pattern_create_radial(0.2, 0.1, 0.1, 0.2, 0.2, 1.2);
    addStop(bottom, 0, Colour{0.45, 0.78, 1.0});
    addStop(bottom, 1, Colour{0.10, 0.38, 0.85});
    useSource(cr, bottom);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.1);
    setColour(cr, Colour{0.2, 0.3, 0.5}, 0.5);
    cairo_move_to(cr, -1, 1);
    cairo_line_to(cr, 1, -1);
    cairo_stroke(cr);
    // Gloss.
    glossSpot(cr, -0.35, -0.45, 0.42, 0.2, -0.7, 0.9);
    cairo_restore(cr);
    circlePath(cr, 0, 0, 0.97);
    cairo_set_line_width(cr, 0.07);
    setColour(cr, Colour{0.12, 0.22, 0.42}, 0.85);
    cairo_stroke(cr);
}

void drawSyringe(cairo_t* cr, double fill) {
    fill = clamp01(fill);
    const double barrelStart = 0.62, barrelEnd = 1.78, half = 0.15;
    const double headX = barrelStart + 0.04 + fill * (barrelEnd - barrelStart - 0.1);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Needle.
    cairo_new_path(cr);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, 0.05, -0.018);
    cairo_line_to(cr, 0.54, -0.018);
    cairo_line_to(cr, 0.54, 0.018);
    cairo_line_to(cr, 0.06, 0.018);
    cairo_close_path(cr);
    cairo_pattern_t* steel = cairo_pattern_create_linear(0, -0.02, 0, 0.02);
    addStop(steel, 0, Colour{0.95, 0.97, 1.0});
    addStop(steel, 1, Colour{0.45, 0.5, 0.58});
    useSource(cr, steel);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.008);
    setColour(cr, Colour{0.2, 0.22, 0.3});
    cairo_stroke(cr);
    // Hub.
    roundedRectPath(cr, 0.52, -0.07, 0.12, 0.14, 0.02);
    setColour(cr, Colour{0.35, 0.75, 0.95});
    cairo_fill_preserve(cr);
    setColour(cr, Colour{0.1, 0.3, 0.45});
    cairo_set_line_width(cr, 0.012);
    cairo_stroke(cr);
    // Plunger rod and thumb rest.
    const double rodEnd = headX + 1.25;
    cairo_rectangle(cr, headX, -0.04, rodEnd - headX, 0.08);
    setColour(cr, Colour{0.88, 0.9, 0.94});
    cairo_fill_preserve(cr);
    setColour(cr, Colour{0.35, 0.38, 0.45});
    cairo_stroke(cr);
    roundedRectPath(cr, rodEnd, -0.2, 0.06, 0.4, 0.025);
    setColour(cr, Colour{0.9, 0.92, 0.96});
    cairo_fill_preserve(cr);
    setColour(cr, Colour{0.35, 0.38, 0.45});
    cairo_stroke(cr);
    // Serum in front of the plunger head.
    if (fill > 0) {
        cairo_rectangle(cr, barrelStart + 0.02, -half + 0.02, headX - barrelStart - 0.02, 2 * half - 0.04);
        cairo_pattern_t* s = cairo_pattern_create_linear(0, -half, 0, half);
        addStop(s, 0, serumLight, 0.95);
        addStop(s, 0.5, serum, 0.95);
        addStop(s, 1, mix(serum, Colour{0.2, 0, 0.4}, 0.4), 0.95);
        useSource(cr, s);
        cairo_fill(cr);
        setColour(cr, white, 0.7);
        for (int i = 0; i < 4; ++i) {
            double x = barrelStart + 0.1 + (headX - barrelStart - 0.15) * (i + 0.5) / 4;
            if (x < headX - 0.04) {
                circlePath(cr, x, 0.06 - 0.04 * (i % 2), 0.02 + 0.008 * (i % 3));
                cairo_fill(cr);
            }
        }
    }
    // Plunger head (rubber).
    roundedRectPath(cr, headX - 0.03, -half + 0.015, 0.07, 2 * half - 0.03, 0.02);
    setColour(cr, Colour{0.18, 0.18, 0.22});
    cairo_fill(cr);
    // Glass barrel with graduations.
    roundedRectPath(cr, barrelStart, -half, barrelEnd - barrelStart, 2 * half, 0.04);
    cairo_pattern_t* glass = cairo_pattern_create_linear(0, -half, 0, half);
    addStop(glass, 0, white, 0.55);
    addStop(glass, 0.3, Colour{0.85, 0.95, 1.0}, 0.15);
    addStop(glass, 1, Colour{0.6, 0.8, 0.95}, 0.35);
    useSource(cr, glass);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.02);
    setColour(cr, Colour{0.25, 0.35, 0.5});
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.012);
    setColour(cr, Colour{0.2, 0.25, 0.35}, 0.8);
    for (int i = 1; i < 10; ++i) {
        double x = barrelStart + (barrelEnd - barrelStart) * i / 10;
        cairo_move_to(cr, x, -half);
        cairo_line_to(cr, x, -half + (i % 5 == 0 ? 0.1 : 0.06));
    }
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.025);
    setColour(cr, white, 0.8);
    cairo_move_to(cr, barrelStart + 0.08, -half + 0.05);
    cairo_line_to(cr, barrelEnd - 0.1, -half + 0.05);
    cairo_stroke(cr);
    // Finger flange.
    roundedRectPath(cr, barrelEnd - 0.01, -0.27, 0.07, 0.54, 0.03);
    setColour(cr, Colour{0.85, 0.9, 0.96});
    cairo_fill_preserve(cr);
    setColour(cr, Colour{0.25, 0.35, 0.5});
    cairo_stroke(cr);
}

void drawTwinkle(cairo_t* cr, double r, double g, double b, double alpha) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(glow, 0, r, g, b, 0.6 * alpha);
    cairo_pattern_add_color_stop_rgba(glow, 1, r, g, b, 0);
    useSource(cr, glow);
    circlePath(cr, 0, 0, 1);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, 0, -1);
    cairo_curve_to(cr, 0.1, -0.1, 0.1, -0.1, 1, 0);
    cairo_curve_to(cr, 0.1, 0.1, 0.1, 0.1, 0, 1);
    cairo_curve_to(cr, -0.1, 0.1, -0.1, 0.1, -1, 0);
    cairo_curve_to(cr, -0.1, -0.1, -0.1, -0.1, 0, -1);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, alpha);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.08);
    cairo_set_source_rgba(cr, r * 0.8, g * 0.8, b * 0.8, alpha * 0.8);
    cairo_stroke(cr);
}

void drawProp(cairo_t* cr, const Prop& p) {
    if (p.alpha <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    cairo_rotate(cr, p.angle);
    cairo_scale(cr, p.size, p.size);
    switch (p.kind) {
    case PropKind::Tear:
        drawTear(cr, p.alpha);
        break;
    case PropKind::Sparkle: {
        Colour c = sparkleColour(p.variant);
        cairo_scale(cr, 0.12, 0.12);
        drawTwinkle(cr, c.r, c.g, c.b, p.alpha);
        break;
    }
    case PropKind::Star:
        starPath(cr, 0, 0, 5, 0.1, 0.045, 0);
        setColour(cr, gold, p.alpha);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.018);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setColour(cr, Colour{0.75, 0.4, 0.05}, p.alpha);
        cairo_stroke(cr);
        break;
    case PropKind::Goo:
        drawGoo(cr, p.alpha, p.variant);
        break;
    case PropKind::Puff:
        drawPuff(cr, p.alpha);
        break;
    case PropKind::Donut:
        if (p.alpha < 1) cairo_push_group(cr);
        drawDonut(cr, DonutFlavour(p.variant), int(p.amount));
        if (p.alpha < 1) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, p.alpha);
        }
        break;
    case PropKind::Crumb:
        drawCrumb(cr, p.alpha, p.variant);
        break;
    case PropKind::SoundArcs:
        drawSoundArcs(cr, p.alpha);
        break;
    case PropKind::Hand:
        drawHand(cr, p.alpha);
        break;
    case PropKind::Heart:
        drawHeart(cr, p.alpha);
        break;
    case PropKind::Ring:
        drawRing(cr, p.amount, p.alpha);
        break;
    case PropKind::Burst:
        drawBurst(cr, p.alpha);
        break;
    }
    cairo_restore(cr);
}

} // namespace resgen
