#!/usr/bin/env bash
# Seeds for video_frame_fuzz: JPEGs of every chroma layout the decoder hands on (4:2:0,
# 4:2:2, 4:4:4, greyscale, CMYK, progressive), of odd and tiny sizes, and a PNG.
set -euo pipefail
out=$1
convert -size 33x17 gradient:red-blue -sampling-factor 4:2:0 -quality 80 "$out/yuv420.jpg"
convert -size 32x48 gradient:red-blue -sampling-factor 4:2:2 "$out/yuv422.jpg"
convert -size 32x48 gradient:red-blue -sampling-factor 4:4:4 "$out/yuv444.jpg"
convert -size 9x7 gradient:white-black -colorspace Gray "$out/grey.jpg"
convert -size 9x7 gradient:red-blue -colorspace CMYK "$out/cmyk.jpg"
convert -size 16x16 gradient:red-blue -interlace JPEG "$out/progressive.jpg"
convert -size 1x1 xc:red "$out/pixel.jpg"
convert -size 8x8 gradient:red-blue "PNG32:$out/picture.png"
