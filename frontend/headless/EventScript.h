#pragma once
// Event scripts: what the headless front end plays into the application at given times of
// its virtual clock - taps, drags, single finger changes, tilts, keyboard text, the
// Return and Escape keys, the mouse wheel and application events - and a loudspeaker
// that wakes late (its next start begins that many seconds after it was asked for, as a
// device still waking up does). The format is in README.md ("Using it"):
//
//   { "events": [ { "at": 0.5, "tap": [160, 322] },
//                 { "at": 1.0, "drag": [[250, 260], [100, 260]], "duration": 0.5 },
//                 { "at": 2.0, "tilt": [0.7, 0, -0.71] },
//                 { "at": 2.5, "text": "Ann\n" }, { "at": 3.0, "backspace": 2 },
//                 { "at": 3.2, "key": "escape" },
//                 { "at": 3.3, "wheel": { "point": [160, 300], "down": 3 } },
//                 { "at": 3.5, "touch": { "phase": "began", "point": [10, 10] }, "finger": 2 },
//                 { "at": 4.0, "app": "memoryWarning" }, { "at": 4.5, "speakerLate": 0.3 } ] }
//
// A script is checked whole before anything plays: every problem is a ScriptError naming
// the file, the event and the key; text that is not JSON is named by line and column only,
// since a script may hold a password to type.
#include "platform/ui/Application.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace frontend {

class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class ApplicationEvent { ResignActive, BecomeActive, MemoryWarning, Terminate };

// One thing done to the application at one time.
struct ScriptStep {
    enum class Kind { Touch, Tilt, Text, DeleteBackward, Key, Wheel, Application, SpeakerLate };
    double time = 0.0; // seconds after the start of the run
    Kind kind = Kind::Touch;
    plat::TouchInput touch;                                   // Touch
    double tilt[3] = {0, 0, -1};                              // Tilt: acceleration in g
    std::string text;                                         // Text ("\n" alone: the Return key)
    plat::Key key = plat::Key::Return;                        // Key
    plat::Point point;                                        // Wheel: where the pointer is
    double notches = 0.0;                                     // Wheel: towards the user
    ApplicationEvent event = ApplicationEvent::MemoryWarning; // Application
    double lateBy = 0.0;                                      // SpeakerLate: seconds
};

struct EventScript {
    std::vector<ScriptStep> steps; // in time order; steps at the same time keep file order
    // The time of the last step (0 for an empty script).
    double duration() const { return steps.empty() ? 0.0 : steps.back().time; }
};

// `file` names the script in errors.
EventScript parseEventScript(const std::string& text, const std::string& file);
EventScript loadEventScript(const std::string& path);

// Does the step to the application (a late loudspeaker is the front end's, and nothing
// here). Returns false when the step ends the run (terminate).
bool playStep(const ScriptStep& step, plat::Application& application);

} // namespace frontend
