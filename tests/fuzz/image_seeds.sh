#!/usr/bin/env bash
# Seeds for image_fuzz: small PNGs (true colour, palette, 16-bit, interlaced, 1-bit grey)
# and JPEGs (baseline, progressive, greyscale, CMYK with Adobe's marker), the same PNG and
# JPEG with headers claiming 16000x16000 pixels, a PNG whose text chunk claims 1.1 GB, and
# formats the decoder refuses (GIF, BMP, SVG).
set -euo pipefail
out=$1
convert -size 7x5 gradient:red-blue -alpha set -channel A -evaluate set 60% +channel "PNG32:$out/rgba.png"
convert -size 7x5 gradient:red-blue "PNG8:$out/palette.png"
convert -size 7x5 gradient:red-blue "PNG64:$out/deep.png"
convert -size 9x9 gradient:red-blue -interlace PNG "$out/interlaced.png"
convert -size 9x7 gradient:red-blue -quality 80 "$out/baseline.jpg"
convert -size 9x7 gradient:red-blue -interlace JPEG "$out/progressive.jpg"
convert -size 9x7 gradient:white-black -colorspace Gray "$out/grey.jpg"
convert -size 9x7 gradient:red-blue -colorspace CMYK "$out/cmyk.jpg"
convert -size 70x50 gradient:white-black -colorspace Gray -depth 1 "$out/bilevel.png"
convert -size 4x4 gradient:red-blue "$out/picture.gif"
convert -size 4x4 gradient:red-blue "BMP3:$out/picture.bmp"
echo '<svg width="4" height="4"></svg>' >"$out/picture.svg"
# 16000 = 0x3E80: the PNG's IHDR width and height, and the baseline JPEG's frame header.
cp "$out/rgba.png" "$out/huge.png"
printf '\x00\x00\x3e\x80\x00\x00\x3e\x80' | dd of="$out/huge.png" bs=1 seek=16 conv=notrunc status=none
cp "$out/baseline.jpg" "$out/huge.jpg"
sof=$(LC_ALL=C grep -obUaP '\xff\xc0' "$out/huge.jpg" | head -n1 | cut -d: -f1)
printf '\x3e\x80\x3e\x80' | dd of="$out/huge.jpg" bs=1 seek=$((sof + 5)) conv=notrunc status=none
# A text chunk after the pixels whose length field claims 0x45000000 bytes, then IEND.
size=$(stat -c %s "$out/rgba.png")
head -c $((size - 12)) "$out/rgba.png" >"$out/long-chunk.png"
printf '\x45\x00\x00\x00tEXtdate:modify\x00\x00\x00\x00\x00IEND\xae\x42\x60\x82' >>"$out/long-chunk.png"
