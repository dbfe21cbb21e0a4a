#include "Needle.h"

#include "Paint.h"
#include "Props.h"
#include "Rng.h"

#include <cmath>
#include <vector>

namespace resgen {
namespace {

struct Particle {
    double birth, angle, speed, size, spin;
    int colour;
};

std::vector<Particle> serumParticles() {
    Rng rng(777);
    std::vector<Particle> particles;
    for (int i = 0; i < 44; ++i)
        particles.push_back({rng.range(6.0, 17.0), rng.range(0, 2 * kPi), rng.range(9.0, 24.0),
                             rng.range(0.6, 1.4), rng.range(-0.08, 0.08), rng.below(3)});
    return particles;
}

double easeOut(double t) {
    return 1 - (1 - clamp01(t)) * (1 - clamp01(t));
}
double easeIn(double t) {
    return clamp01(t) * clamp01(t);
}

} // namespace

void drawNeedleFrame(cairo_t* cr, int width, int height, int frame) {
    const double u = width / 320.0; // one phone point
    const double tipX = 0.44 * width, tipY = 0.52 * height;
    // The syringe points from the top-right corner at the middle of the population.
    const double backX = width - tipX, backY = -tipY;
    const double axisLength = std::hypot(backX, backY);
    const double dirX = backX / axisLength, dirY = backY / axisLength;
    const double scale = 0.3 * width; // syringe units to pixels

    // How far the tip is pulled back along the axis, in pixels.
    double out;
    if (frame <= 4)
        out = axisLength * 0.72 * (1 - easeOut(frame / 4.0));
    else if (frame == 5)
        out = -4 * u; // the poke
    else if (frame < 20)
        out = 0;
    else
        out = axisLength * 1.1 * easeIn((frame - 19) / 6.0);
    const double fill = frame < 6 ? 1.0 : 1.0 - clamp01((frame - 6) / 9.0);

    // Serum glow around the injection point.
    double glow =
        frame < 6 ? 0.0 : (frame < 18 ? std::min(1.0, (frame - 5) / 3.0) : clamp01(1 - (frame - 18) / 8.0));
    if (glow > 0) {
        cairo_pattern_t* g = cairo_pattern_create_radial(tipX, tipY, 0, tipX, tipY, 120 * u);
        addStop(g, 0, palette::serumLight, 0.55 * glow);
        addStop(g, 0.4, palette::serum, 0.25 * glow);
        addStop(g, 1, palette::serum, 0.0);
        useSource(cr, g);
        cairo_paint(cr);
    }

    // Sparkling serum spreading over the screen.
    for (const Particle& p : serumParticles()) {
        double age = frame - p.birth;
        if (age < 0) continue;
        double fade = clamp01(1 - (frame - 22) / 7.0) * std::min(1.0, age + 0.4);
        if (fade <= 0) continue;
        double r = p.speed * u * age * (1 + 0.04 * age);
        double a = p.angle + p.spin * age;
        double x = tipX + r * std::cos(a), y = tipY + r * std::sin(a) * 1.15;
        double twinkle = 0.75 + 0.25 * std::sin(age * 2.1 + p.angle * 5);
        const Colour colours[] = {palette::serumLight, palette::serum, {1.0, 0.85, 1.0}};
        Colour c = colours[p.colour];
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, age * 0.3);
        cairo_scale(cr, 9 * u * p.size * twinkle, 9 * u * p.size * twinkle);
        drawTwinkle(cr, c.r, c.g, c.b, fade);
        cairo_restore(cr);
    }

    // Impact ring of the poke.
    if (frame >= 5 && frame <= 8) {
        double t = (frame - 5) / 3.0;
        cairo_set_line_width(cr, (4 - 3 * t) * u);
        setColour(cr, palette::white, 0.8 * (1 - t));
        circlePath(cr, tipX, tipY, (8 + 30 * t) * u);
        cairo_stroke(cr);
    }

    // The syringe.
    if (out < axisLength * 1.05) {
        cairo_save(cr);
        cairo_translate(cr, tipX + dirX * out, tipY + dirY * out);
        cairo_rotate(cr, std::atan2(dirY, dirX));
        cairo_scale(cr, scale, scale);
        // A soft shadow first, then the syringe itself.
        cairo_save(cr);
        cairo_translate(cr, 0.02, 0.06);
        cairo_push_group(cr);
        drawSyringe(cr, fill);
        cairo_pop_group_to_source(cr);
        cairo_pattern_t* shadow = cairo_get_source(cr);
        cairo_pattern_reference(shadow);
        cairo_set_source_rgba(cr, 0.15, 0, 0.05, 0.3);
        cairo_mask(cr, shadow);
        cairo_pattern_destroy(shadow);
        cairo_restore(cr);
        drawSyringe(cr, fill);
        cairo_restore(cr);
    }
}

} // namespace resgen
