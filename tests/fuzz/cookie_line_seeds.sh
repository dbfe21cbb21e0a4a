#!/usr/bin/env bash
# Seeds for cookie_line_fuzz: the kinds of line the cookie file holds.
set -euo pipefail
out=$1
printf '.example.com\tTRUE\t/\tFALSE\t4102444800\tname\tvalue\n' >"$out/domain"
printf 'www.example.com\tFALSE\t/path\tTRUE\t0\tid\ta=b;c\n' >"$out/host"
printf '#HttpOnly_login.example.com\tFALSE\t/\tTRUE\t1700000000\tsecret\t\n' >"$out/httponly"
printf '# Netscape HTTP Cookie File\n' >"$out/comment"
printf 'host\tFALSE\t/\tFALSE\t12x\tname\tv\n' >"$out/bad-expiry"
