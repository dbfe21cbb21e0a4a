#pragma once
// Things drawn around the characters and on the buttons: donuts, tears, sparkles,
// goo, the pill and the syringe. Each draws at the context's origin in body radii.
#include "Character.h"

#include <cairo.h>

namespace resgen {

enum class DonutFlavour { Pink = 0, Orange = 1, Brown = 2 };

void drawProp(cairo_t* cr, const Prop& prop);

// A donut of outer radius 0.36 seen slightly from above; `bites` (0 to 3) takes bites
// out of its right side, 3 leaving nothing.
void drawDonut(cairo_t* cr, DonutFlavour flavour, int bites);

// A round two-tone pill of radius 1.
void drawPill(cairo_t* cr);

// A syringe lying along +x with its needle tip at the origin, about 2.7 long. `fill`
// (0..1) is the serum left in the barrel; the plunger follows it.
void drawSyringe(cairo_t* cr, double fill);

// A four-pointed twinkle of radius 1 with a soft glow.
void drawTwinkle(cairo_t* cr, double r, double g, double b, double alpha);

} // namespace resgen
