#!/usr/bin/env bash
# Seeds for caf_reader_fuzz: CAF files as FFmpeg writes them (ALAC with a packet table,
# big-endian PCM), and the packet tables that once became negative counts: priming of
# 2^31 and 2^32 - 1, a remainder of 2^31, negative and oversized valid-frame and packet
# counts.
set -euo pipefail
out=$1
source "$(dirname "${BASH_SOURCE[0]}")/caf_seed_files.sh"
patch_table priming-2e31 16 80000000
patch_table priming-2e32-1 16 ffffffff
patch_table remainder-2e31 20 80000000
patch_table valid-negative 8 8000000000000000
patch_table valid-oversized 8 0000000100000000
patch_table packets-oversized 0 0000ffffffffffff
