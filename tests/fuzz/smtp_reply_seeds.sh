#!/usr/bin/env bash
# Seeds for smtp_reply_fuzz: greetings, multi-line capability lists, refusals.
set -euo pipefail
out=$1
printf '220 mail.example ESMTP ready\r\n' >"$out/greeting"
printf '250-mail.example\r\n250-STARTTLS\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n' >"$out/ehlo"
printf '334 VXNlcm5hbWU6\r\n' >"$out/login-prompt"
printf '535 5.7.8 Authentication credentials invalid\r\n' >"$out/refused-login"
printf '550-5.1.1 The mailbox does not exist.\r\n550 5.1.1 Please check the address.\r\n' >"$out/refused-multiline"
printf '354 End data with <CR><LF>.<CR><LF>\n250 2.0.0 OK\n' >"$out/bare-newlines"
printf '421' >"$out/unended"
