#include "Character.h"

#include "Paint.h"
#include "Props.h"

#include <cmath>

namespace resgen {
namespace {

using namespace palette;

constexpr int kOutlinePoints = 144;
constexpr int kCilia = 24;
constexpr double kEyeX = 0.34, kEyeY = -0.10, kEyeRx = 0.19, kEyeRy = 0.245;
constexpr double kMouthY = 0.35;

// Distance from the centre to the membrane at angle th.
// The two circles a splitting cell pinches into: centres at +-d, radius r.
void splitCircles(const Pose& p, double& d, double& r) {
    d = 0.6 * p.split;
    r = 1.0 - 0.38 * p.split;
}

// Distance from the centre to the membrane at angle th.
double outlineRadius(const Pose& p, double th) {
    double r = 1.0;
    if (p.split > 0) {
        // A soft union of two overlapping circles: a peanut whose waist thins as the split nears 1.
        double d, cr;
        splitCircles(p, d, cr);
        double c = std::cos(th), s = std::sin(th);
        double root = std::sqrt(std::max(0.0, cr * cr - d * d * s * s));
        double right = d * c + root, left = -d * c + root;
        r = std::pow(std::pow(right, 8) + std::pow(left, 8), 1.0 / 8);
    }
    if (p.wobble > 0)
        r *= 1 + p.wobble * (std::sin(p.wobbleLobes * th + p.wobblePhase) +
                             0.5 * std::sin((p.wobbleLobes + 2) * th - 1.7 * p.wobblePhase));
    return r;
}

void outlinePath(cairo_t* cr, const Pose& p, double factor) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < kOutlinePoints; ++i) {
        double th = 2 * kPi * i / kOutlinePoints;
        double r = outlineRadius(p, th) * factor;
        cairo_line_to(cr, r * std::cos(th), r * std::sin(th));
    }
    cairo_close_path(cr);
}

void applyBodyTransform(cairo_t* cr, const Pose& p) {
    cairo_translate(cr, p.dx, p.dy);
    cairo_rotate(cr, p.angle);
    cairo_scale(cr, p.sx * p.scale, p.sy * p.scale);
}

void drawShadow(cairo_t* cr, const Pose& p) {
    double lift = clamp01(-p.dy * 3);
    double width = 0.78 * p.sx * p.scale * (1 - 0.25 * lift) * (p.split > 0 ? 1 + 0.4 * p.split : 1.0);
    cairo_save(cr);
    cairo_translate(cr, p.dx * 0.8, 1.12);
    cairo_scale(cr, width, 0.16);
    cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(g, 0, 0.1, 0.0, 0.02, 0.30 * (1 - 0.5 * lift));
    cairo_pattern_add_color_stop_rgba(g, 1, 0.1, 0.0, 0.02, 0.0);
    useSource(cr, g);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawCilia(cairo_t* cr, const Pose& p) {
    // Soft stubby hairs: light with a darker rim, so they read as part of the cell.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int pass = 0; pass < 2; ++pass) {
        cairo_set_line_width(cr, pass == 0 ? 0.075 : 0.04);
        if (pass == 0)
            setColour(cr, membraneEdge, 0.75);
        else
            setColour(cr, mix(membrane, cellMid, 0.4), 0.95);
        for (int i = 0; i < kCilia; ++i) {
            double th = 2 * kPi * (i + 0.5) / kCilia;
            double jitter = p.ciliaJitter * std::sin(i * 12.9898 + p.ciliaPhase * 3.1);
            double r = outlineRadius(p, th);
            double reach = 0.13 * p.ciliaReach * (1 + 0.2 * std::sin(i * 2.3)) * (1 + jitter);
            double bend = 0.06 * std::sin(p.ciliaPhase + i * 1.7);
            double c = std::cos(th), s = std::sin(th);
            double bx = 0.97 * r * c, by = 0.97 * r * s;
            double tx = (r + reach) * c - bend * s, ty = (r + reach) * s + bend * c;
            double mx = (r + reach * 0.55) * c + bend * 0.6 * s, my = (r + reach * 0.55) * s - bend * 0.6 * c;
            cairo_move_to(cr, bx, by);
            cairo_curve_to(cr, mx, my, mx, my, tx, ty);
            cairo_stroke(cr);
        }
    }
}

Colour flushColour(const Pose& p) {
    return p.flushColour == 1 ? Colour{0.78, 0.35, 1.0} : Colour{1.0, 0.95, 0.6};
}

void drawMembraneAndCell(cairo_t* cr, const Pose& p) {
    // Outer membrane: translucent, so whatever is behind the cell glows through it.
    outlinePath(cr, p, 1.0);
    cairo_pattern_t* m = cairo_pattern_create_radial(-0.2, -0.25, 0.2, 0, 0, 1.25);
    addStop(m, 0, membrane, 0.7);
    addStop(m, 0.8, membrane, 0.72);
    addStop(m, 1, mix(membrane, white, 0.4), 0.88);
    useSource(cr, m);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.03);
    setColour(cr, membraneEdge, 0.9);
    cairo_stroke(cr);

    // Cytoplasm.
    outlinePath(cr, p, 0.89);
    cairo_pattern_t* g = cairo_pattern_create_radial(-0.28, -0.34, 0.05, -0.05, 0.0, 1.0);
    addStop(g, 0, cellLight, 0.97);
    addStop(g, 0.55, cellMid, 0.95);
    addStop(g, 1, cellDark, 0.95);
    useSource(cr, g);
    cairo_fill_preserve(cr);
    if (p.flush > 0) {
        setColour(cr, flushColour(p), 0.55 * p.flush);
        cairo_fill_preserve(cr);
    }
    cairo_set_line_width(cr, 0.02);
    setColour(cr, mix(cellDark, ink, 0.3), 0.55);
    cairo_stroke(cr);
}

void drawOrganelles(cairo_t* cr, const Pose& p) {
    struct Spot {
        double x, y, r;
        bool dark;
    };
    static const Spot spots[] = {{-0.52, 0.42, 0.085, true}, {0.50, 0.46, 0.07, true},
                                 {0.05, 0.66, 0.055, false}, {0.60, -0.42, 0.06, false},
                                 {-0.14, -0.60, 0.05, true}, {-0.66, -0.05, 0.04, false},
                                 {0.28, 0.62, 0.035, true},  {-0.30, 0.64, 0.03, false}};
    double sx = p.split > 0 ? 1 + 0.25 * p.split : 1.0;
    for (const Spot& s : spots) {
        double x = s.x * sx, y = s.y * (1 - 0.25 * p.split);
        if (s.dark) {
            setColour(cr, cellDark, 0.55);
            circlePath(cr, x, y, s.r);
            cairo_fill(cr);
            setColour(cr, cellLight, 0.7);
            circlePath(cr, x - s.r * 0.3, y - s.r * 0.3, s.r * 0.35);
            cairo_fill(cr);
        } else {
            setColour(cr, white, 0.35);
            circlePath(cr, x, y, s.r);
            cairo_fill(cr);
            cairo_set_line_width(cr, 0.012);
            setColour(cr, cellDark, 0.5);
            circlePath(cr, x, y, s.r);
            cairo_stroke(cr);
        }
    }
}

void drawHighlights(cairo_t* cr, const Pose& p) {
    double wide = p.split > 0 ? 1 + 0.4 * p.split : 1.0;
    glossSpot(cr, -0.42 * wide, -0.56 * (1 - 0.25 * p.split), 0.30, 0.13, -0.6, 0.85);
    setColour(cr, white, 0.8);
    circlePath(cr, -0.70 * wide, -0.22, 0.045);
    cairo_fill(cr);
    // Rim light on the lower right edge of the membrane.
    cairo_set_line_width(cr, 0.05);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColour(cr, white, 0.35);
    cairo_new_path(cr);
    for (int i = 0; i <= 24; ++i) {
        double th = 0.15 + i * 1.1 / 24;
        double r = outlineRadius(p, th) * 0.93;
        cairo_line_to(cr, r * std::cos(th), r * std::sin(th));
    }
    cairo_stroke(cr);
}

void eyeOutline(cairo_t* cr, double rx, double ry) {
    ellipsePath(cr, 0, 0, rx, ry);
}

void drawOpenEye(cairo_t* cr, const Eye& e, double side) {
    const double rx = kEyeRx * e.size, ry = kEyeRy * e.size;
    double open = clamp01(e.open);
    if (open < 0.1) {
        // Closed: a soft downward curve with a lash at the outer end.
        cairo_set_line_width(cr, 0.045);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, ink);
        cairo_move_to(cr, -rx, 0.03);
        cairo_curve_to(cr, -rx * 0.4, 0.12, rx * 0.4, 0.12, rx, 0.03);
        cairo_stroke(cr);
        cairo_move_to(cr, side * rx, 0.03);
        cairo_line_to(cr, side * (rx + 0.05), -0.03);
        cairo_stroke(cr);
        return;
    }
    cairo_save(cr);
    eyeOutline(cr, rx, ry);
    cairo_clip(cr);
    cairo_pattern_t* w = cairo_pattern_create_linear(0, -ry, 0, ry);
    addStop(w, 0, Colour{0.90, 0.94, 1.0});
    addStop(w, 0.35, white);
    addStop(w, 1, Colour{0.93, 0.96, 1.0});
    useSource(cr, w);
    cairo_paint(cr);
    double pr = 0.115 * e.size * e.pupil;
    double px = e.lookX * (rx - pr * 0.9) * 0.8, py = e.lookY * (ry - pr * 0.9) * 0.75 + 0.02;
    // Iris, pupil and two catch lights.
    setColour(cr, Colour{0.16, 0.30, 0.12});
    circlePath(cr, px, py, pr);
    cairo_fill(cr);
    setColour(cr, Colour{0.04, 0.06, 0.05});
    circlePath(cr, px, py, pr * 0.68);
    cairo_fill(cr);
    setColour(cr, white, 0.95);
    circlePath(cr, px - pr * 0.35, py - pr * 0.42, pr * 0.36);
    cairo_fill(cr);
    circlePath(cr, px + pr * 0.38, py + pr * 0.35, pr * 0.16);
    cairo_fill(cr);
    if (open < 1) {
        // Upper lid, in the cell's colour, coming down over the eye.
        double edge = -ry + 2 * ry * (1 - open);
        cairo_new_path(cr);
        cairo_move_to(cr, -rx - 0.05, -ry - 0.05);
        cairo_line_to(cr, rx + 0.05, -ry - 0.05);
        cairo_line_to(cr, rx + 0.05, edge - 0.05 * open);
        cairo_curve_to(cr, rx * 0.4, edge + 0.06 * open, -rx * 0.4, edge + 0.06 * open, -rx - 0.05,
                       edge - 0.05 * open);
        cairo_close_path(cr);
        setColour(cr, mix(cellMid, cellLight, 0.3));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.035);
        setColour(cr, ink);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    cairo_set_line_width(cr, 0.032);
    setColour(cr, ink);
    eyeOutline(cr, rx, ry);
    cairo_stroke(cr);
}

void drawEye(cairo_t* cr, const Pose& p, const Eye& e, double side) {
    cairo_save(cr);
    cairo_translate(cr, side * kEyeX, kEyeY);
    const double rx = kEyeRx * e.size, ry = kEyeRy * e.size;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (p.eyes) {
    case EyeStyle::Open:
        drawOpenEye(cr, e, side);
        break;
    case EyeStyle::Happy:
        cairo_set_line_width(cr, 0.055);
        setColour(cr, ink);
        cairo_move_to(cr, -rx, 0.07);
        cairo_curve_to(cr, -rx * 0.5, -0.14, rx * 0.5, -0.14, rx, 0.07);
        cairo_stroke(cr);
        break;
    case EyeStyle::Squeeze:
        cairo_set_line_width(cr, 0.055);
        setColour(cr, ink);
        cairo_move_to(cr, side * rx * 0.8, -ry * 0.55);
        cairo_line_to(cr, -side * rx * 0.6, 0.0);
        cairo_line_to(cr, side * rx * 0.8, ry * 0.55);
        cairo_stroke(cr);
        break;
    case EyeStyle::Spiral: {
        eyeOutline(cr, rx, ry);
        setColour(cr, white);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.032);
        setColour(cr, ink);
        cairo_stroke(cr);
        cairo_new_path(cr);
        const double turn = p.spiralTurn * side;
        for (int i = 0; i <= 80; ++i) {
            double t = i / 80.0;
            double a = turn + side * t * 5.5 * kPi;
            cairo_line_to(cr, t * rx * 0.85 * std::cos(a), t * ry * 0.85 * std::sin(a));
        }
        cairo_set_line_width(cr, 0.03);
        cairo_stroke(cr);
        break;
    }
    }
    cairo_restore(cr);
}

void drawBrow(cairo_t* cr, const Brow& b, double side) {
    if (b.alpha <= 0) return;
    double ex = side * kEyeX, y = kEyeY - 0.36 - b.lift * 0.12;
    double inner = ex - side * 0.15, outer = ex + side * 0.15;
    cairo_set_line_width(cr, 0.05);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColour(cr, ink, b.alpha);
    cairo_move_to(cr, outer, y + b.tilt * 0.07);
    cairo_curve_to(cr, ex + side * 0.05, y - 0.05, ex - side * 0.05, y - 0.05, inner, y - b.tilt * 0.07);
    cairo_stroke(cr);
}

void drawBlush(cairo_t* cr, double alpha) {
    if (alpha <= 0) return;
    for (double side : {-1.0, 1.0}) {
        cairo_save(cr);
        cairo_translate(cr, side * 0.58, 0.20);
        cairo_scale(cr, 0.14, 0.085);
        cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
        addStop(g, 0, blush, std::min(0.9, alpha * 2.3));
        addStop(g, 0.6, blush, std::min(0.8, alpha * 1.8));
        addStop(g, 1, blush, 0);
        useSource(cr, g);
        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

// Fills the open mouth shape currently set as path: dark inside, tongue, upper teeth.
void fillOpenMouth(cairo_t* cr, double halfWidth, double depth, bool teeth) {
    cairo_save(cr);
    cairo_clip_preserve(cr);
    cairo_pattern_t* inside = cairo_pattern_create_linear(0, 0, 0, depth * 1.2);
    addStop(inside, 0, mix(mouth, Colour{0, 0, 0}, 0.35));
    addStop(inside, 1, mouth);
    useSource(cr, inside);
    cairo_fill(cr);
    setColour(cr, tongue);
    ellipsePath(cr, 0.02, depth * 1.18, halfWidth * 0.6, 0.03 + depth * 0.24);
    cairo_fill(cr);
    if (teeth && depth > 0.1) {
        setColour(cr, white);
        cairo_rectangle(cr, -halfWidth, -0.2, 2 * halfWidth, 0.2 + std::min(0.055, depth * 0.25));
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// A wide grin of half-width w: corners at height `corner`, upper lip dipping to `lip`.
void grinPath(cairo_t* cr, double w, double corner, double lip) {
    cairo_new_path(cr);
    cairo_move_to(cr, -w, corner);
    cairo_curve_to(cr, -w * 0.4, lip, w * 0.4, lip, w, corner);
    cairo_curve_to(cr, w * 0.8, 0.2, -w * 0.8, 0.2, -w, corner);
    cairo_close_path(cr);
}

void strokeMouthOutline(cairo_t* cr) {
    cairo_set_line_width(cr, 0.036);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColour(cr, ink);
    cairo_stroke(cr);
}

void drawMouth(cairo_t* cr, const Pose& p) {
    cairo_save(cr);
    cairo_translate(cr, p.mouthX, kMouthY + p.mouthY);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double open = clamp01(p.open);
    switch (p.mouth) {
    case MouthStyle::Smile: {
        double w = 0.19 * p.mouthWidth, c = 0.13 * p.smile;
        cairo_set_line_width(cr, 0.048);
        setColour(cr, ink);
        cairo_move_to(cr, -w, -c * 0.2);
        cairo_curve_to(cr, -w * 0.45, c, w * 0.45, c, w, -c * 0.2);
        cairo_stroke(cr);
        break;
    }
    case MouthStyle::Open:
    case MouthStyle::Laugh: {
        bool laugh = p.mouth == MouthStyle::Laugh;
        double w = (laugh ? 0.22 + 0.08 * open : 0.13 + 0.11 * open) * p.mouthWidth;
        double top = laugh ? -0.01 : 0.03;
        double depth = laugh ? 0.12 + 0.36 * open : 0.05 + 0.40 * open;
        cairo_new_path(cr);
        cairo_move_to(cr, -w, 0);
        cairo_curve_to(cr, -w * 0.4, top, w * 0.4, top, w, 0);
        cairo_curve_to(cr, w * 0.95, depth * 0.9, w * 0.45, depth * 1.25, 0, depth * 1.25);
        cairo_curve_to(cr, -w * 0.45, depth * 1.25, -w * 0.95, depth * 0.9, -w, 0);
        cairo_close_path(cr);
        fillOpenMouth(cr, w, depth, open > 0.3);
        strokeMouthOutline(cr);
        break;
    }
    case MouthStyle::Oh: {
        double rx = 0.06 + 0.07 * open, ry = 0.06 + 0.11 * open;
        ellipsePath(cr, 0, ry * 0.5, rx, ry);
        fillOpenMouth(cr, rx, ry, false);
        ellipsePath(cr, 0, ry * 0.5, rx, ry);
        strokeMouthOutline(cr);
        break;
    }
    case MouthStyle::Chew: {
        double w = 0.17 * p.mouthWidth;
        cairo_set_line_width(cr, 0.048);
        setColour(cr, ink);
        cairo_move_to(cr, -w, 0);
        for (int i = 1; i <= 20; ++i) {
            double x = -w + 2 * w * i / 20.0;
            cairo_line_to(cr, x, 0.035 * std::sin(i * kPi / 5 + p.chew) + 0.02 * std::sin(p.chew));
        }
        cairo_stroke(cr);
        break;
    }
    case MouthStyle::Tongue: {
        const double w = 0.24 * p.mouthWidth;
        grinPath(cr, w, -0.02, 0.05);
        fillOpenMouth(cr, w, 0.12, true);
        grinPath(cr, w, -0.02, 0.05);
        strokeMouthOutline(cr);
        // The tongue hanging over the lower lip, swinging with `chew`.
        cairo_save(cr);
        cairo_translate(cr, 0.05 * std::sin(p.chew), 0.1);
        cairo_rotate(cr, 0.25 * std::sin(p.chew));
        cairo_new_path(cr);
        cairo_move_to(cr, -0.085, 0);
        cairo_line_to(cr, -0.085, 0.12);
        cairo_curve_to(cr, -0.085, 0.25, 0.085, 0.25, 0.085, 0.12);
        cairo_line_to(cr, 0.085, 0);
        cairo_close_path(cr);
        setColour(cr, tongue);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.03);
        setColour(cr, ink);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 0.018);
        setColour(cr, mix(tongue, mouth, 0.5));
        cairo_move_to(cr, 0, 0.03);
        cairo_line_to(cr, 0, 0.12);
        cairo_stroke(cr);
        cairo_restore(cr);
        break;
    }
    case MouthStyle::Zigzag: {
        const double w = 0.27 * p.mouthWidth;
        grinPath(cr, w, -0.03, 0.02);
        setColour(cr, white);
        cairo_fill_preserve(cr);
        strokeMouthOutline(cr);
        cairo_set_line_width(cr, 0.022);
        setColour(cr, ink);
        const int teeth = 7;
        cairo_move_to(cr, -w * 0.92, 0.05);
        for (int i = 1; i <= teeth; ++i) {
            double x = -w * 0.92 + 1.84 * w * i / teeth;
            cairo_line_to(cr, x - 0.92 * w / teeth, (i % 2) ? 0.0 : 0.1);
            cairo_line_to(cr, x, 0.05);
        }
        cairo_stroke(cr);
        break;
    }
    }
    cairo_restore(cr);
}

void drawFace(cairo_t* cr, const Pose& p) {
    drawBlush(cr, p.blush);
    drawEye(cr, p, p.left, -1);
    drawEye(cr, p, p.right, 1);
    drawBrow(cr, p.leftBrow, -1);
    drawBrow(cr, p.rightBrow, 1);
    drawMouth(cr, p);
}

void drawBody(cairo_t* cr, const Pose& p) {
    drawShadow(cr, p);
    cairo_save(cr);
    applyBodyTransform(cr, p);
    for (const Prop& prop : p.props)
        if (prop.onBody && prop.behind) drawProp(cr, prop);
    drawCilia(cr, p);
    drawMembraneAndCell(cr, p);
    drawOrganelles(cr, p);
    drawHighlights(cr, p);
    if (p.twinFaces) {
        double d, r;
        splitCircles(p, d, r);
        for (double side : {-1.0, 1.0}) {
            cairo_save(cr);
            cairo_translate(cr, side * d * 1.05, 0.03);
            cairo_scale(cr, r * 0.9, r * 0.9);
            drawFace(cr, p);
            cairo_restore(cr);
        }
    } else {
        drawFace(cr, p);
    }
    for (const Prop& prop : p.props)
        if (prop.onBody && !prop.behind) drawProp(cr, prop);
    cairo_restore(cr);
}

} // namespace

void drawCharacterInBodySpace(cairo_t* cr, const Pose& pose) {
    for (const Prop& prop : pose.props)
        if (!prop.onBody && prop.behind) drawProp(cr, prop);
    if (pose.bodyAlpha > 0) {
        if (pose.bodyAlpha < 1) cairo_push_group(cr);
        drawBody(cr, pose);
        if (pose.bodyAlpha < 1) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, pose.bodyAlpha);
        }
    }
    for (const Prop& prop : pose.props)
        if (!prop.onBody && !prop.behind) drawProp(cr, prop);
}

void drawCharacter(cairo_t* cr, const DeviceLayout& layout, const Pose& pose) {
    cairo_save(cr);
    cairo_translate(cr, layout.bodyCentreX(), layout.bodyCentreY());
    cairo_scale(cr, layout.bodyRadius(), layout.bodyRadius());
    drawCharacterInBodySpace(cr, pose);
    cairo_restore(cr);
}

} // namespace resgen
