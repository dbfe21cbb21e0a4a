#!/usr/bin/env bash
# Seeds for video_sound_fuzz: CAF files as FFmpeg writes them (ALAC with a packet table,
# big-endian PCM without one), and packet tables whose priming is 1024, 2^31 and 2^32 - 1
# frames or that end before their priming field.
set -euo pipefail
out=$1
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:sample_rate=11025:duration=0.3" \
  -ac 1 -c:a alac -y "$out/alac.caf"
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:sample_rate=11025:duration=0.1" \
  -ac 1 -c:a pcm_s16be -y "$out/pcm.caf"

# Writes the hex bytes $3 at offset $2 of the packet table's body in a copy of alac.caf.
patch_table() {
  local name=$1 offset=$2 hex=$3
  local at
  at=$(grep -obUa pakt "$out/alac.caf" | head -n1 | cut -d: -f1)
  cp "$out/alac.caf" "$out/$name.caf"
  printf "$(sed 's/../\\x&/g' <<<"$hex")" |
    dd of="$out/$name.caf" bs=1 seek=$((at + 12 + offset)) conv=notrunc status=none
}
patch_table priming-1024 16 00000400
patch_table priming-2e31 16 80000000
patch_table priming-2e32-1 16 ffffffff
# The table's own size, 20 bytes: too short to hold the priming.
at=$(grep -obUa pakt "$out/alac.caf" | head -n1 | cut -d: -f1)
cp "$out/alac.caf" "$out/short-table.caf"
printf '\x00\x00\x00\x00\x00\x00\x00\x14' | dd of="$out/short-table.caf" bs=1 seek=$((at + 4)) conv=notrunc status=none
