#!/usr/bin/env bash
# Seeds for atom_entry_fuzz: entries as the video site answers them, with and without
# namespaces, and the documents the reader must refuse.
set -euo pipefail
out=$1
cat >"$out/entry.xml" <<'XML'
<?xml version='1.0' encoding='UTF-8'?>
<entry xmlns='urn:x-atom' xmlns:media='urn:x-media'><id>video1</id>
<link rel='alternate' type='text/html' href='https://video.example/watch?v=video1&amp;feature=upload'/>
<link rel='self' type='application/atom+xml' href='https://127.0.0.1/feeds/api/users/default/uploads/video1'/>
<media:group><media:title type='plain'>Pim &amp; Pim</media:title></media:group></entry>
XML
printf "<entry><link href='a'/><link rel='self'/><x><link href='nested'/></x></entry>" >"$out/plain.xml"
printf '<feed><entry><link href="a"/></entry></feed>' >"$out/feed.xml"
printf '<!DOCTYPE entry [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;">]><entry><link href="&b;"/></entry>' \
  >"$out/entities.xml"
printf '<entry><link href="x"' >"$out/cut.xml"
