#pragma once
// The pictures around the characters: the blood-vessel background, the record,
// toy and about buttons, the pill, the about screen's close button and backdrop, and the
// sharing screen's panel card and button, and the grid screen's marks.
#include <cairo.h>

namespace resgen {

// Opaque; written as JPEG.
void drawBloodBackground(cairo_t* cr, int width, int height);

// state 0: recording, lit; 1: idle; 2: recording, dim; 3: replaying.
void drawRecordButton(cairo_t* cr, int size, int state);

enum class ToyIcon { Donut, Pill, Needle, About };
void drawToyButton(cairo_t* cr, int size, ToyIcon icon, bool enabled);

// The pill image: body of the given diameter at (offset, offset).
void drawPillImage(cairo_t* cr, int offset, int diameter);

void drawCloseButton(cairo_t* cr, int size);
void drawAboutBackdrop(cairo_t* cr, int width, int height);

// The card the sharing screen's progress and result panels sit on: translucent dark green
// with a membrane rim and a cell in its corner.
void drawSharePanel(cairo_t* cr, int width, int height);
// A rounded button face for the panels' buttons; the title is drawn over it.
void drawShareButton(cairo_t* cr, int width, int height);

// The grid screen's marks: a green disc with a tick (installed), an envelope (tell a
// friend) and a wrapped present (gift).
void drawCheckMark(cairo_t* cr, int size);
void drawMailMark(cairo_t* cr, int size);
void drawGiftMark(cairo_t* cr, int size);

} // namespace resgen
