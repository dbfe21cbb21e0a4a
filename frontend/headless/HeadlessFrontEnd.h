#pragma once
// The headless front end: the application on a virtual clock, without a window or sound
// card. Time jumps from event to event, so a run takes as long as its work, not its
// virtual length.
//
// Gives: a virtual main run loop installed for the run; the event script played at its
// times; a PNG of the screen every 0.1 s of virtual time ("frame-000000.png" at the start,
// "frame-000001.png" 0.1 s later, ...), drawn after the events due at the same time; the
// end of the run at `until` seconds, or one second after the script's last event; the
// application terminated at the end. Leaves out: sound (the audio layer's headless
// devices plug into the same loop).
#include <optional>
#include <string>

namespace frontend {

struct HeadlessRun {
    std::string framesDir;  // empty: no frames
    std::string scriptFile; // empty: no script
    std::optional<double> until;
};

// Throws on every failure: a bad script, an unwritable frame folder, a screen that cannot
// load, a frame that cannot be written.
void runHeadless(const HeadlessRun& run);

} // namespace frontend
