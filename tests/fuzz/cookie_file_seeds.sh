#!/usr/bin/env bash
# Seeds for cookie_file_fuzz: whole cookie files as the store and libcurl write them, with
# domain, host, HttpOnly, session and expired cookies, CRLF line ends and broken lines.
set -euo pipefail
out=$1
{
  printf '# Netscape HTTP Cookie File\n'
  printf '.example.com\tTRUE\t/\tFALSE\t4102444800\tdomain\t1\n'
  printf 'www.example.com\tFALSE\t/path\tTRUE\t4102444800\thost\ta=b;c\n'
  printf '#HttpOnly_login.example.com\tFALSE\t/\tTRUE\t4102444800\tsecret\t3\n'
  printf '127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tlocal\t5\n'
} >"$out/store"
{
  printf '# Netscape HTTP Cookie File\r\n'
  printf '.example.org\tTRUE\t/\tFALSE\t0\tsession\tx\r\n'
  printf '.example.org\tTRUE\t/\tFALSE\t1000000000\texpired\ty\r\n'
  printf '.example.org\tTRUE\t/\tFALSE\t4102444800\tkept\tz\r\n'
} >"$out/crlf-session-expired"
{
  printf 'garbage line\n\n\t\t\t\t\t\t\n'
  printf 'host\tFALSE\t/\tFALSE\t12x\tname\tv\n'
  printf '[::1]\tFALSE\t/\tFALSE\t4102444800\tv6\t1\n'
} >"$out/broken"
# Domains the backend reads with one dot fewer each time: the file must still hold what the
# store holds after a write.
printf '..example.com\tFALSE\t/\tFALSE\t4102444800\tn\tv\n' >"$out/two-leading-dots"
{
  printf '#HttpOnly_..example.com\tTRUE\t/\tFALSE\t4102444800\th\tv\n'
  printf '...\tFALSE\t/\tFALSE\t4102444800\tdots\tv\n'
  printf '.\tTRUE\t/\tFALSE\t4102444800\tdot\tv\n'
  printf '.#HttpOnly_x\tFALSE\t/\tFALSE\t4102444800\thash\tv\n'
  printf 'example.com..\tTRUE\t/\tFALSE\t4102444800\ttrailing\tv\n'
} >"$out/odd-domains"
# Cookies the backend takes for the one the target adds (fuzz.invalid / mark): another case
# of its domain or name, a quoted path.
{
  printf 'FUZZ.invalid\tFALSE\t/\tFALSE\t4102444800\tmark\tupper-domain\n'
  printf 'fuzz.invalid\tFALSE\t/\tFALSE\t4102444800\tMARK\tupper-name\n'
  printf 'fuzz.invalid\tFALSE\t"/"\tFALSE\t4102444800\tmark\tquoted-path\n'
  printf 'fuzz.invalid\tFALSE\t/\tTRUE\t4102444800\tmark\tsecure\n'
} >"$out/twins-of-the-added-cookie"
# An empty path, which the backend holds apart from "/" but writes back as "/": the cookie
# after it must be taken for the same one from the first read.
{
  printf 'org\tTRUE\t\tFALSE\t4102400000\tn\tv\n'
  printf 'org\tTRUE\t/\tFALSE\t1\tn\tw\n'
} >"$out/empty-path"
