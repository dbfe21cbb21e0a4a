#!/usr/bin/env bash
# Seeds for video_sound_fuzz: CAF files as FFmpeg writes them (ALAC with a packet table,
# big-endian PCM without one), and packet tables whose priming is 1024, 2^31 and 2^32 - 1
# frames or that end before their priming field.
set -euo pipefail
out=$1
source "$(dirname "${BASH_SOURCE[0]}")/caf_seed_files.sh"
patch_table priming-1024 16 00000400
patch_table priming-2e31 16 80000000
patch_table priming-2e32-1 16 ffffffff
# The table's own size, 20 bytes: too short to hold the priming.
at=$(grep -obUa pakt "$out/alac.caf" | head -n1 | cut -d: -f1)
cp "$out/alac.caf" "$out/short-table.caf"
printf '\x00\x00\x00\x00\x00\x00\x00\x14' | dd of="$out/short-table.caf" bs=1 seek=$((at + 4)) conv=notrunc status=none
