#!/usr/bin/env bash
# Seeds for grid_feed_fuzz: grid feeds of the shapes the service sends, and broken ones.
set -euo pipefail
out=$1
cat >"$out/feed.json" <<'JSON'
{"friendsList": [
  {"friendId": "fizzbuzz", "position": 2, "title": "Fizz", "description": "Fizz Buzz Deluxe",
   "storeUrl": "http://store.example/app?id=123&mt=8", "iconUrl": "http://127.0.0.1/i/fizz57.png", "price": 0.99},
  {"friendId": "jibberloo", "position": 5, "title": "Jib", "storeUrl": "http://store.example/jib?ID=456",
   "gridButtonUrl": "http://127.0.0.1/b/grid60.png", "price": -1},
  {"title": "no id"}],
 "adProviderPriority": ["iAd", "house"], "fbl": "http://social.example/like",
 "giftUrl": "http://store.example/gift?app=%@&n=%d", "useAppCircle": "true", "offersProvider": "TapJoy",
 "ip": "192.0.2.1"}
JSON
printf '{"friendsList": [{"friendId": 5, "position": 1e300, "price": "free"}, 1, null]}' >"$out/types.json"
printf '{"friendsList": "none", "giftUrl": 7, "fbl": null}' >"$out/wrong.json"
printf '{"friendsList": [{"friendId": "a", "position": -9223372036854775808}]' >"$out/cut.json"
