#pragma once
// The needle: a full-screen overlay in which a syringe slides in, injects a glowing
// serum that sparkles across the screen, and leaves. It runs for 3 s, past the 2.3 s
// at which the characters go crazy, and its first frame (just the tip peeking in)
// is what the view rests on before and after.
#include <cairo.h>

namespace resgen {

constexpr int kNeedleFrames = 30;

void drawNeedleFrame(cairo_t* cr, int width, int height, int frame);

} // namespace resgen
