#!/usr/bin/env bash
# Seeds for wav_input_fuzz: small sound files sox writes (WAV at the device's rate and at
# 44.1 kHz stereo, float WAV, AIFF, FLAC) and WAV headers that claim what no microphone
# gives: 1 Hz, 134 MHz, nine channels, two hours, a header cut short.
set -euo pipefail
out=$1
sox -n -r 11025 -c 1 -b 16 "$out/device.wav" synth 0.1 sine 440
sox -n -r 44100 -c 2 -b 16 "$out/stereo.wav" synth 0.05 sine 440
sox -n -r 22050 -c 1 -e floating-point -b 32 "$out/float.wav" synth 0.05 sine 440
sox -n -r 8000 -c 1 -b 16 "$out/tone.aiff" synth 0.05 sine 440
sox -n -r 16000 -c 1 -b 16 "$out/tone.flac" synth 0.05 sine 440

# A 16-bit PCM WAV header: rate, channels, bytes of data declared; then $5 bytes of data.
wav() {
  local name=$1 rate=$2 channels=$3 declared=$4 present=$5
  le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
  le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
  {
    printf RIFF; le32 $((36 + declared)); printf 'WAVEfmt '; le32 16; le16 1; le16 "$channels"
    le32 "$rate"; le32 $((rate * channels * 2)); le16 $((channels * 2)); le16 16
    printf data; le32 "$declared"
    head -c "$present" /dev/zero
  } >"$out/$name.wav"
}
wav rate-1hz 1 1 2000 2000
wav rate-134mhz 134217728 1 2000 2000
wav nine-channels 11025 9 1800 1800
wav two-hours 8000 1 115200000 4000
head -c 20 "$out/device.wav" >"$out/header-cut.wav"
