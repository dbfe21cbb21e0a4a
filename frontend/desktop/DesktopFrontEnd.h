#pragma once
// The desktop front end: the application in an SDL2 window on the real clock.
//
// Gives: the mouse as one finger (left button), touch screens' fingers as fingers, the
// arrow keys held to tilt the device, F1/F2/F3 for resign active, become active and a
// memory warning, the window losing and regaining the focus as resign and become active,
// the real microphone and speakers through SDL's audio (microphones plugged in and out
// while it runs; the alert for a missing one adds that --mic FILE can stand in), or a
// sound file as the microphone, played in real time from the start (after its end,
// silence) while the speakers stay SDL's, typing for the text input being
// edited (the keyboard beside the screen covers nothing, so nothing moves out of its way),
// Return and Escape for the alert or page that answers them, the mouse wheel for the scrolling view under the
// pointer; a run loop that sleeps in SDL until the next window event or the main run loop's next timer, and
// that posts from other threads wake; a redraw whenever the view tree changed, an
// animation is moving or a spinner on show moves on (FramePacing), shown only when the
// picture differs from the one on screen;
// closing the window (or `until` seconds) ends the run and terminates the application.
// Leaves out: several windows, rotation, the status bar, a software keyboard.
#include <optional>
#include <string>

namespace frontend {

struct DesktopRun {
    std::string micFile; // empty: the real microphone
    std::optional<double> until;
    double countFrom = 0.0; // the report counts from this many seconds after the start
};

// What the window did in one run, from `countFrom` seconds after its start on.
struct DesktopRunReport {
    long framesDrawn = 0;     // the view tree drawn
    long framesPresented = 0; // of those, shown (the others came out as the frame on screen)
};

// Throws on every failure (no display, no sound system, an unusable microphone file, a
// screen that cannot load).
DesktopRunReport runDesktop(const DesktopRun& run);

} // namespace frontend
