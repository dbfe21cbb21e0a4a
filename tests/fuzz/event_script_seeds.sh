#!/usr/bin/env bash
# Seeds for event_script_fuzz: a script using every kind of event.
set -euo pipefail
out=$1
cat >"$out/every-event.json" <<'JSON'
{ "events": [ { "at": 0.5, "tap": [160, 322] },
              { "at": 1.0, "drag": [[250, 260], [100, 260]], "duration": 0.5 },
              { "at": 2.0, "tilt": [0.7, 0, -0.71] },
              { "at": 2.5, "text": "Ann\n" }, { "at": 3.0, "backspace": 2 },
              { "at": 3.5, "touch": { "phase": "began", "point": [10, 10] }, "finger": 2 },
              { "at": 3.6, "touch": { "phase": "moved", "point": [12, 10] }, "finger": 2 },
              { "at": 3.7, "touch": { "phase": "ended", "point": [12, 10] }, "finger": 2 },
              { "at": 4.0, "app": "memoryWarning" } ] }
JSON
