#!/usr/bin/env bash
# Seeds for event_script_fuzz: a script using every kind of event, and the inputs that once
# cost unbounded time or memory, escaped without naming the event, or put a key's control
# characters into the message.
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
              { "at": 4.0, "app": "memoryWarning" }, { "at": 4.5, "speakerLate": 0.3 } ] }
JSON
echo '{"events":[{"at":0,"drag":[[0,0],[9,9]],"duration":1e6}]}' >"$out/long-drag.json"
echo '{"events":[{"at":0,"drag":[[0,0],[9,9]],"duration":1e12}]}' >"$out/huge-drag.json"
echo '{"events":[{"at":1e300,"tap":[1,1]}]}' >"$out/far-at.json"
echo '{"events":[{"at":1e999,"tap":[1,1]}]}' >"$out/out-of-range.json"
echo '{"events":[{"at":1,"touch":{"phase":"began","point":[1,1]},"finger":18446744073709551615}]}' \
  >"$out/huge-finger.json"
echo '{"events":[{"at":1,"\u001b]0;t\u0007\u001b[2J":[1,1]},{"at":1,"ta\u0000p":[1,1]}],"\u009b":1}' \
  >"$out/control-keys.json"
