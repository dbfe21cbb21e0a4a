#!/usr/bin/env bash
# Seeds for fb_outcome_url_fuzz: outcome URLs as the dialog pages send them, each with the
# page it came from and the login host setting.
set -euo pipefail
out=$1
printf 'fbconnect://success?auth_token=3e4a&uid=7\nhttps://login.example/login.php\nlogin.example\n' >"$out/login"
printf 'fbconnect:cancel\nhttps://127.0.0.1:8443/connect/prompt_permission.php?x=1\n127.0.0.1:8443\n' >"$out/cancel"
printf 'fbconnect://success?oauth_token=1&x=2\nhttps://login.example@evil.example/\nlogin.example\n' >"$out/oauth"
printf 'fbconnect:success?post_id=3#frag\nhttps://[::1]:443/connect/prompt_feed.php\n[::1]\n' >"$out/feed"
printf 'FBCONNECT://success?auth_token=\nHTTPS://LOGIN.EXAMPLE:443/\nlogin.example\n' >"$out/case"
