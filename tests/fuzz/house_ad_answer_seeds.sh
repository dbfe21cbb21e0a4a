#!/usr/bin/env bash
# Seeds for house_ad_answer_fuzz: the answers a house-ad server gives, good and broken.
set -euo pipefail
out=$1
cat >"$out/list.json" <<'JSON'
{"ad": [{"actionURL": "http://shop.example.test/go?id=1", "imageURL": "http://127.0.0.1/b.png", "w": 320}]}
JSON
cat >"$out/single.json" <<'JSON'
{"ad": {"actionURL": "http://a.example.test", "imageURL": "http://127.0.0.1/b.png"}}
JSON
printf '{"ad": []}' >"$out/empty.json"
printf '{"ad": [7, {"imageURL": 1}]}' >"$out/wrong-kinds.json"
printf '{"ad": {"imageURL": "x"}}' >"$out/no-action.json"
printf 'null' >"$out/null.json"
printf '{"ad": [{"actionURL": ' >"$out/cut.json"
