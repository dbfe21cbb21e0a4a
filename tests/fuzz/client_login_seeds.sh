#!/usr/bin/env bash
# Seeds for client_login_fuzz: the answers a login gets.
set -euo pipefail
out=$1
printf 'SID=sid\nLSID=lsid\nAuth=token-1\nYouTubeUser=pim\n' >"$out/granted"
printf 'Error=BadAuthentication\n' >"$out/refused"
printf 'Url=https://login.example/x\r\nError=CaptchaRequired\r\nCaptchaToken=t\r\nCaptchaUrl=Captcha?ctoken=t\r\n' \
  >"$out/captcha"
printf '=\nAuth\nError=\n==x\n' >"$out/odd"
