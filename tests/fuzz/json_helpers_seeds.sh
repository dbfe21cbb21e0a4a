#!/usr/bin/env bash
# Seeds for json_helpers_fuzz: answers of the shapes the ad, grid and news servers give.
set -euo pipefail
out=$1
cat >"$out/house-ad.json" <<'JSON'
{"ad": [{"img": "http://127.0.0.1/a.png", "url": "http://127.0.0.1/go?id=1&x=%20", "w": 320, "h": 50}],
 "status": 0, "ratio": 0.5, "ok": true, "none": null}
JSON
cat >"$out/single-ad.json" <<'JSON'
{"ad": {"img": "b.png"}}
JSON
cat >"$out/grid.json" <<'JSON'
[{"title": "caf\u00e9 \ud83d\ude00", "id": 9223372036854775807, "big": 18446744073709551615},
 {"title": "", "id": -1, "e": 1.5e-300, "n": [[], {}, [null, false]]}]
JSON
printf 'null' >"$out/null.json"
printf '"\\u0000 text"' >"$out/string.json"
printf '[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]' >"$out/nested.json"
