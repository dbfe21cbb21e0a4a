#!/usr/bin/env bash
# Seeds for interface_file_fuzz: the bundle's interface files, one using every kind of view,
# and the files that once crashed the start or escaped without naming their key: subviews
# nested thousands deep, a number JSON cannot hold, a tag past int.
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
cp "$here"/../../resources/interface/*.json "$out"/
cat >"$out/every-view.json" <<'JSON'
{ "view": { "class": "View", "frame": [0, 0, 320, 480], "backgroundColor": "#004c00", "tag": 3,
  "alpha": 0.5, "contentMode": "aspectFit", "clipsToBounds": true,
  "subviews": [
    { "class": "Label", "frame": [10, 20, 300, 30], "text": "Ready", "numberOfLines": 2,
      "font": { "size": 20, "bold": true }, "textColor": [0.5, 0, 0], "textAlignment": "center" },
    { "class": "Button", "buttonType": "roundedRect", "frame": [100, 200, 120, 44],
      "states": { "normal": { "title": "OK", "titleColor": "black", "image": "a.png" },
                  "highlighted": { "backgroundImage": "b.png" } } },
    { "class": "ImageView", "image": "c.png", "hidden": true },
    { "class": "ProgressView", "progressViewStyle": "bar", "progress": 0.25 },
    { "class": "TextField", "placeholder": "Name", "secureTextEntry": false, "borderStyle": "bezel" },
    { "class": "TextView", "editable": false, "text": "About" },
    { "class": "TableView", "style": "grouped", "rowHeight": 44 } ] },
  "objects": [ { "class": "ViewController", "view": { "class": "View" } } ] }
JSON
{
  printf '{ "view": '
  for ((i = 0; i < 2000; i++)); do printf '{ "class": "View", "subviews": [ '; done
  printf '{ "class": "View" }'
  for ((i = 0; i < 2000; i++)); do printf ' ] }'; done
  printf ' }\n'
} >"$out/deep-subviews.json"
echo '{ "view": { "class": "View", "frame": [0, 0, 1e999, 1] } }' >"$out/out-of-range.json"
echo '{ "view": { "class": "View", "tag": 18446744073709551615 } }' >"$out/huge-tag.json"
