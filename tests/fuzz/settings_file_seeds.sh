#!/usr/bin/env bash
# Seeds for settings_file_fuzz: settings files as users write them, flat and nested, and
# the usual mistakes (a trailing comma, a missing quote, a list, a BOM, comments).
set -euo pipefail
out=$1
printf '{}\n' >"$out/empty"
cat >"$out/nested" <<'JSON'
{"mail": {"smtp_url": "smtps://mail.example:465", "from": "me@example.org", "user": "me"},
 "youtube": {"login_host": "127.0.0.1:8443", "upload_host": "127.0.0.1:8443",
             "developer_key": "AI39si"},
 "net": {"ca_file": "/etc/ssl/ca.pem"}, "analytics": {"port": 8080, "on": true}}
JSON
cat >"$out/flat" <<'JSON'
{"service.base_url": "https://127.0.0.1:9/", "ads.house.salt": "s", "videolink.credential": "dXNlcjpwdw=="}
JSON
printf '{"mail": {"from": "me@example.org",\n},\n}\n' >"$out/trailing-comma"
printf '{"mail.from": "me@example.org}\n' >"$out/missing-quote"
printf '["mail.from"]\n' >"$out/list"
printf '\xef\xbb\xbf{"mail.from": "x@y"}\n' >"$out/bom"
printf '{\n  // a comment\n  "a": 1\n}\n' >"$out/comment"
printf '{"a": {"b": {"c": "deep"}}, "a.b": {"c": "flat"}, "\\u00e9": "\\ud83d\\ude00"}\n' >"$out/escapes"
printf '{"a": 1e1000, "b": -4444444444444444444444444444444E4444}\n' >"$out/number-overflow"
