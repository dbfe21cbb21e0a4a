#!/usr/bin/env bash
# Seeds for property_list_fuzz: small XML and binary property lists of every kind, and
# the files that once stopped the program at start: a binary UTF-16 string holding a
# NUL, nesting far deeper than any defaults file, and a binary list whose levels each
# point twice at the next (a few hundred bytes that expand a billion-fold).
set -euo pipefail
out=$1

cat >"$out/every-kind.plist" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>flag</key><true/>
	<key>off</key><false/>
	<key>count</key><integer>-17</integer>
	<key>ratio</key><real>0.25</real>
	<key>name</key><string>Ann &amp; Bob &#x263A;</string>
	<key>when</key><date>2011-03-04T05:06:07Z</date>
	<key>bytes</key><data>AAECAwQ=</data>
	<key>list</key><array><integer>1</integer><string/><dict/><array/></array>
</dict>
</plist>
XML

# Binary property lists: objects, then a table of their offsets, then the trailer.
parts=()      # printf escapes of the file so far
offsets=()    # where each object starts
length=8      # bytes so far (after "bplist00")
add() {       # add BYTES... (decimal) to the file
  local b e
  for b in "$@"; do
    printf -v e '\\x%02x' "$b"
    parts+=("$e")
  done
  length=$((length + $#))
}
object() { offsets+=("$length"); }
be() {        # be VALUE WIDTH: VALUE big-endian in WIDTH bytes
  local i
  for ((i = $2 - 1; i >= 0; i--)); do add $((($1 >> (8 * i)) & 255)); done
}
finish() {    # finish FILE REFSIZE OFFSETSIZE: the offset table and trailer, then write
  local table=$length o
  for o in "${offsets[@]}"; do be "$o" "$3"; done
  add 0 0 0 0 0 0 "$3" "$2"
  be "${#offsets[@]}" 8
  be 0 8
  be "$table" 8
  local IFS=
  printf "bplist00${parts[*]}" >"$1"
  parts=() offsets=() length=8
}

# A dictionary {"a": "x\0y" as UTF-16}.
object; add $((0xD1)) 1 2
object; add $((0x51)) 97
object; add $((0x63)) 0 120 0 0 0 121
finish "$out/utf16-nul.bplist" 1 1

# A dictionary of every kind, as a binary list.
object; add $((0xD5)) 1 2 3 4 5 6 7 8 9 10
object; add $((0x54)) 102 108 97 103
object; add $((0x51)) 110
object; add $((0x51)) 114
object; add $((0x51)) 100
object; add $((0x51)) 119
object; add 9
object; add $((0x13)); be $((-17 & 0xFFFFFFFFFFFFFFFF)) 8
object; add $((0x23)); be $((0x3FD0000000000000)) 8
object; add $((0x43)) 1 2 3
object; add $((0x33)); be $((0x41B0000000000000)) 8
finish "$out/every-kind.bplist" 1 1

# Levels each holding the next one twice, 40 deep.
for ((i = 0; i < 40; i++)); do object; add $((0xA2)) $((i + 1)) $((i + 1)); done
object; add $((0x51)) 120
finish "$out/doubling.bplist" 1 1

# Arrays nested 5000 deep, in both formats.
for ((i = 0; i < 5000; i++)); do object; add $((0xA1)); be $((i + 1)) 2; done
object; add $((0xA0))
finish "$out/deep.bplist" 2 2
{
  printf '<?xml version="1.0"?><plist version="1.0">'
  for ((i = 0; i < 5000; i++)); do printf '<array>'; done
  for ((i = 0; i < 5000; i++)); do printf '</array>'; done
  printf '</plist>\n'
} >"$out/deep.plist"
