#pragma once
// Colours and small path helpers shared by every drawing.
#include <cairo.h>

#include <cmath>

namespace resgen {

constexpr double kPi = 3.14159265358979323846;

struct Colour {
    double r, g, b;
};

inline Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline void setColour(cairo_t* cr, Colour c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}
inline void addStop(cairo_pattern_t* p, double offset, Colour c, double alpha = 1.0) {
    cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, alpha);
}
// Sets a pattern as source and releases the caller's reference.
inline void useSource(cairo_t* cr, cairo_pattern_t* p) {
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}
inline void ellipsePath(cairo_t* cr, double x, double y, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
}
inline void circlePath(cairo_t* cr, double x, double y, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
}
inline void roundedRectPath(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}
// A star with `points` tips between radii outer and inner.
inline void starPath(cairo_t* cr, double x, double y, int points, double outer, double inner, double turn) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < 2 * points; ++i) {
        double a = turn - kPi / 2 + i * kPi / points;
        double r = (i % 2 == 0) ? outer : inner;
        cairo_line_to(cr, x + r * std::cos(a), y + r * std::sin(a));
    }
    cairo_close_path(cr);
}
// A soft white highlight: an ellipse fading out from its middle.
inline void glossSpot(cairo_t* cr, double x, double y, double rx, double ry, double turn, double alpha) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, turn);
    cairo_scale(cr, rx, ry);
    cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, alpha);
    cairo_pattern_add_color_stop_rgba(g, 0.6, 1, 1, 1, alpha * 0.5);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
    useSource(cr, g);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_restore(cr);
}
inline double clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline double smoothstep(double t) {
    t = clamp01(t);
    return t * t * (3 - 2 * t);
}
inline double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

namespace palette {
inline constexpr Colour membrane{0.80, 1.00, 0.86};
inline constexpr Colour membraneEdge{0.13, 0.42, 0.16};
inline constexpr Colour cellLight{0.82, 0.98, 0.52};
inline constexpr Colour cellMid{0.48, 0.84, 0.28};
inline constexpr Colour cellDark{0.24, 0.60, 0.17};
inline constexpr Colour ink{0.08, 0.20, 0.07};
inline constexpr Colour mouth{0.40, 0.05, 0.12};
inline constexpr Colour tongue{1.00, 0.47, 0.55};
inline constexpr Colour blush{1.00, 0.45, 0.62};
inline constexpr Colour white{1.0, 1.0, 1.0};
inline constexpr Colour serum{0.72, 0.30, 1.00};
inline constexpr Colour serumLight{0.93, 0.70, 1.00};
inline constexpr Colour tear{0.55, 0.84, 1.00};
inline constexpr Colour gold{1.00, 0.84, 0.25};
} // namespace palette

} // namespace resgen
