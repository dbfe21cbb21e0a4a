#!/usr/bin/env bash
# Runs scripts/install-deps against stand-in dpkg-query, apt-get, sudo and id programs put
# first on PATH, so that each case (nothing installed, one package missing, all present,
# apt-get failing, a user other than root, no sudo) runs on any machine without touching
# its packages.
set -uo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps"
work=$(mktemp -d "${TMPDIR:-/tmp}/install-deps-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# The packages the script asks for, in its own order.
mapfile -t all < <(sed -n '/^packages=(/,/^)/p' "$script" | grep -v '^ *#' | sed 's/packages=(//; s/)//' | tr ' ' '\n' | grep -v '^$')
[ ${#all[@]} -gt 10 ] || { echo "could not read the package list of $script"; exit 1; }

mkdir -p "$work/bin" "$work/nosudo"
# dpkg-query -W -f=FORMAT pkg...: like the real one, lists the installed ones and exits 1
# when any is unknown.
cat >"$work/bin/dpkg-query" <<'STANDIN'
#!/usr/bin/env bash
shift 2
rc=0
for p in "$@"; do
  if grep -qxF "$p" "$STANDIN_DIR/installed"; then
    echo "$p install ok installed"
  else
    echo "dpkg-query: no packages found matching $p" >&2
    rc=1
  fi
done
exit $rc
STANDIN
cat >"$work/bin/apt-get" <<'STANDIN'
#!/usr/bin/env bash
echo "apt-get $* (uid $(id -u))" >>"$STANDIN_DIR/apt.log"
if [ "$1" = install ] && [ -e "$STANDIN_DIR/apt-fails" ]; then
  echo "E: Unable to locate package libimaginary-dev" >&2
  exit 100
fi
exit 0
STANDIN
cat >"$work/bin/sudo" <<'STANDIN'
#!/usr/bin/env bash
echo "sudo $*" >>"$STANDIN_DIR/sudo.log"
STANDIN_UID=0 exec "$@"
STANDIN
cat >"$work/bin/id" <<'STANDIN'
#!/usr/bin/env bash
echo "${STANDIN_UID:-0}"
STANDIN
chmod +x "$work/bin/"*
for tool in dpkg-query apt-get id; do ln -s "$work/bin/$tool" "$work/nosudo/$tool"; done
# The only other programs on PATH: what the script and the stand-ins use (so that a
# machine's own sudo or apt-get never answers).
mkdir -p "$work/tools"
for tool in bash grep awk mktemp tail rm; do ln -s "$(command -v $tool)" "$work/tools/$tool"; done

# run_case NAME UID BINDIR INSTALLED... : runs the script, leaving its output in $out
# and its status in $rc.
run_case() {
  local name=$1 uid=$2 bindir=$3
  shift 3
  export STANDIN_DIR="$work/$name"
  mkdir -p "$STANDIN_DIR"
  printf '%s\n' "$@" >"$STANDIN_DIR/installed"
  out=$(STANDIN_UID=$uid PATH="$bindir:$work/tools" bash "$script" 2>&1)
  rc=$?
}
fail() { echo "FAIL [$1]: $2"; echo "  output: $out"; failures=$((failures + 1)); }
apt_install_args() { grep '^apt-get install' "$STANDIN_DIR/apt.log" 2>/dev/null | sed 's/ (uid.*//; s/^apt-get install -y -qq --no-install-recommends //'; }

# Nothing installed: every package is asked for, in one install, after an update.
run_case none 0 "$work/bin"
[ $rc -eq 0 ] || fail none "status $rc"
[ "$(apt_install_args)" = "${all[*]}" ] || fail none "installed '$(apt_install_args)'"
grep -qs '^apt-get update' "$STANDIN_DIR/apt.log" || fail none "no apt-get update"
grep -q "installing ${#all[@]} missing packages" <<<"$out" || fail none "does not say what it installs"

# One missing: exactly that one.
run_case one 0 "$work/bin" "${all[@]:1}"
[ $rc -eq 0 ] || fail one "status $rc"
[ "$(apt_install_args)" = "${all[0]}" ] || fail one "installed '$(apt_install_args)'"
grep -q "${all[0]}" <<<"$out" || fail one "does not name ${all[0]}"

# All present: silent, no apt-get at all.
run_case all 0 "$work/bin" "${all[@]}"
[ $rc -eq 0 ] || fail all "status $rc"
[ -z "$out" ] || fail all "printed something"
[ ! -e "$STANDIN_DIR/apt.log" ] || fail all "ran apt-get"

# apt-get fails: non-zero, and the message says what failed with apt-get's own words.
run_case aptfails 0 "$work/bin" "${all[@]:2}"
touch "$STANDIN_DIR/apt-fails"
out=$(STANDIN_UID=0 PATH="$work/bin:$work/tools" bash "$script" 2>&1)
rc=$?
[ $rc -ne 0 ] || fail aptfails "status 0"
grep -q "apt-get install.*failed" <<<"$out" || fail aptfails "does not say apt-get install failed"
grep -q "Unable to locate package" <<<"$out" || fail aptfails "does not show apt-get's reason"

# Another user: apt-get runs through sudo, as root.
run_case user 1000 "$work/bin" "${all[@]:1}"
[ $rc -eq 0 ] || fail user "status $rc"
grep -q "^sudo apt-get install .* ${all[0]}$" "$STANDIN_DIR/sudo.log" 2>/dev/null || fail user "apt-get install not through sudo"
grep -qs "(uid 0)" "$STANDIN_DIR/apt.log" || fail user "apt-get did not run as root"

# Another user and no sudo: fails naming what to install.
run_case nosudo 1000 "$work/nosudo" "${all[@]:1}"
[ $rc -ne 0 ] || fail nosudo "status 0"
grep -q "sudo is not available" <<<"$out" || fail nosudo "does not say sudo is missing"
grep -q "${all[0]}" <<<"$out" || fail nosudo "does not name the missing package"
[ ! -e "$STANDIN_DIR/apt.log" ] || fail nosudo "ran apt-get"

[ $failures -eq 0 ] && echo "install-deps: all cases pass"
exit $((failures > 0))
