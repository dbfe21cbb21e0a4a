# Sourced by the seed scripts of the targets that read CAF files, with $out set to the seed
# folder: writes alac.caf (ALAC with a packet table) and pcm.caf (big-endian PCM without
# one) as FFmpeg writes them, and defines patch_table.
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
