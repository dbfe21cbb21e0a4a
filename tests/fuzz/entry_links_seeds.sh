#!/usr/bin/env bash
# Seeds for entry_links_fuzz: an entry as the video site answers its self link, and the
# texts where the markers meet or are missing.
set -euo pipefail
out=$1
cat >"$out/entry.xml" <<'XML'
<?xml version='1.0' encoding='UTF-8'?>
<entry xmlns='http://www.w3.org/2005/Atom' xmlns:media='http://search.yahoo.com/mrss/'><id>video1</id>
<media:group><media:content url='https://video.example/v/video1?f=user_uploads' type='application/x-shockwave-flash'/>
<media:thumbnail url='https://images.example/vi/video1/default.jpg' height='90' width='120'/></media:group></entry>
XML
printf "media:thumbnail url='' height" >"$out/empty.txt"
printf "media:thumbnail url=' " >"$out/one.txt"
printf "media:content url=" >"$out/end.txt"
printf "media:thumbnail url=media:thumbnail url=X Y" >"$out/twice.txt"
