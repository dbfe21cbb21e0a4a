#!/usr/bin/env bash
# Seeds for web_page_answer_fuzz: answers as a page worker writes them (a layout with an
# item of each kind, clips, pictures, links, a form and its regions; an empty layout; a
# refusal) and a request, each behind the byte that picks it (platform/ui/WebPageWire.cpp).
set -euo pipefail
out=$1
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def u8(v): return struct.pack('<B', v)
def i32(v): return struct.pack('<i', v)
def text(s):
    b = s.encode('utf-8')
    return struct.pack('<I', len(b)) + b
def box(x, y, w, h): return i32(x) + i32(y) + i32(w) + i32(h)
def colour(r, g, b, a): return bytes([r, g, b, a])
def count(n): return struct.pack('<I', n)
items = [
    i32(-1) + u8(1) + box(10, 20, 30, 18) + text('Sign in') + i32(16) + u8(1) + u8(0) + u8(1) + u8(0) + i32(13) + colour(0, 0, 0, 255),
    i32(0) + u8(2) + box(1, 2, 3, 4) + colour(255, 0, 0, 128),
    i32(0) + u8(3) + box(0, 0, 100, 50) + i32(1) + i32(0) + i32(2) + i32(3) + colour(1, 1, 1, 255) * 4,
    i32(-1) + u8(4) + box(0, 0, 320, 900) + colour(255, 255, 255, 255) + i32(0) + box(-20, 30, 4, 4) + u8(1) + u8(0) + text('A picture') + u8(0),
    i32(1) + u8(5) + box(5, 5, 13, 13) + u8(1),
]
layout = (text('Sign in') + i32(320) + i32(900)
          + count(1) + text('http://127.0.0.1/bg.png')
          + count(2) + box(0, 10, 300, 100) + box(-5, 20, 40, 50)
          + count(len(items)) + b''.join(items)
          + count(1) + text('http://127.0.0.1/next')
          + count(1) + text('https://127.0.0.1/login') + u8(1) + u8(0) + count(2)
          + text('text') + text('u') + text('ann') + box(10, 40, 200, 20)
          + text('submit') + text('go') + text('Go') + box(10, 70, 60, 24)
          + count(2) + box(10, 20, 30, 18) + i32(3) + i32(0) + i32(-1) + i32(-1)
          + box(10, 70, 60, 24) + i32(5) + i32(-1) + i32(0) + i32(1))
empty = text('') + i32(0) + i32(0) + count(0) * 5
answers = {'layout': b'JBWA1' + u8(1) + layout, 'empty': b'JBWA1' + u8(1) + empty, 'refusal': b'JBWA1' + u8(2) + u8(0)}
for name, answer in answers.items():
    open(f'{out}/{name}', 'wb').write(b'\x00' + answer)
request = b'JBWQ1' + text('<p>x</p>') + text('http://127.0.0.1/') + i32(320) + i32(480) + struct.pack('<d', 1.92) + count(1) + text('http://127.0.0.1/p.png') + i32(4) + i32(4)
open(f'{out}/request', 'wb').write(b'\xF0' + request)
PY
