#pragma once
// The headless front end: the application on a virtual clock, without a window or sound
// card. Time jumps from event to event, so a run takes as long as its work, not its
// virtual length.
//
// Gives: a virtual main run loop installed for the run; the event script played at its
// times (its late loudspeaker on the sound device below); a PNG of the screen every 0.1 s
// of virtual time ("frame-000000.png" at the start, "frame-000001.png" 0.1 s later, ...),
// drawn after the events due at the same time; the end of the run at `until` seconds, or
// one second after the script's last event; the application terminated at the end; sound
// on the virtual audio device, on the same clock: the microphone plays `micFile` (without
// one there is no microphone at all) and everything played goes to the WAV file
// `speakerFile`, silence included, on the microphone's timeline; a network that is always
// reachable (one link with a default route; connections still go where the settings say);
// on request, a text file of what the screen shows (ViewListing.h) at every 0.1 s at which
// it changed, each listing after a line "frame N" that names the PNG frame of the same
// moment. Leaves out: acoustic loopback (tests set it up themselves).
#include <optional>
#include <string>

namespace frontend {

struct HeadlessRun {
    std::string framesDir;   // empty: no frames
    std::string scriptFile;  // empty: no script
    std::string micFile;     // empty: no microphone
    std::string speakerFile; // empty: the sound goes nowhere
    std::optional<double> until;
    std::string viewsFile; // empty: no listing of the views
};

// Throws on every failure: a bad script, an unreadable microphone file, an unwritable speaker file, an
// unwritable frame folder or views file, a screen that cannot load, a frame that cannot be written.
void runHeadless(const HeadlessRun& run);

} // namespace frontend
