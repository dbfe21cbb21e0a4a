#!/usr/bin/env bash
# Seeds for url_redirect_fuzz: answering address, Location and a header name, one a line.
set -euo pipefail
out=$1
printf 'https://127.0.0.1:8443/a/b?x=1\n../c?d=2\n' >"$out/relative"
printf 'https://api.example/restserver.php\nhttp://api.example/restserver.php\nAuthorization\n' >"$out/to-http"
printf 'http://localhost:80/\n//other.example:8080/path\nX-GData-Key\n' >"$out/other-host"
printf 'https://login.example/login.php\nfbconnect:success?auth_token=x\n' >"$out/own-scheme"
printf 'https://h.example/a\n#frag\n' >"$out/fragment"
printf 'https://h.example/a\n\n' >"$out/empty"
printf 'https://[::1]:443/x\nhttps://[::1]/y\nCookie\n' >"$out/ipv6-default-port"
printf 'https://user:pass@h.example/\n/x\n' >"$out/userinfo"
printf 'https://H.EXAMPLE/\nhttps://h.example:443/\nsession_key\n' >"$out/case-and-port"
printf 'https://h.example/\n  /with spaces and %%zz\n' >"$out/spaces"
printf 'https://h.example/\n\\\\evil.example/x\n' >"$out/backslashes"
printf 'http://127.0.0.1:9/a?api_key=k&sig=s\n?next=1\n' >"$out/query-only"
