#!/usr/bin/env bash
# Seeds for news_feed_fuzz: news answers of the shapes the service sends, and odd ones.
set -euo pipefail
out=$1
cat >"$out/item.json" <<'JSON'
{"appId": "fizzbuzz", "timestamp": 1700000000, "imageUrl": "http://127.0.0.1/n/pic.png",
 "title": "Fizz Buzz", "description": "Counts for you", "okButtonText": "Get it",
 "closeButtonText": "Later", "url": "https://store.example/fizz", "extra": {"a": [null, 1.5, true]}}
JSON
printf '{"timestamp": "12abc", "appId": 5}' >"$out/types.json"
printf '{"timestamp": 1e400}' >"$out/huge.json"
printf '[1, 2]' >"$out/list.json"
printf '' >"$out/empty.json"
