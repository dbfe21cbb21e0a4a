#!/usr/bin/env bash
# Seeds for web_page_fuzz: the kinds of page the web view shows (about page, dialogs with
# forms, news with pictures and tables) and broken markup.
set -euo pipefail
out=$1
cat >"$out/about" <<'HTML'
<!DOCTYPE html><html><head><meta charset="utf-8"><title>About</title>
<style>body { color: #eaffea; margin: 24px; } h1 { font-size: 1.6em; }</style></head>
<body><h1>About</h1><p>Some <b>bold</b> and <a href="more.html">a link</a>.</p>
<img src="pic.png" width="40" height="40"></body></html>
HTML
cat >"$out/form" <<'HTML'
<form method="post" action="/login" enctype="multipart/form-data">
<input type="text" name="email" value="a@b.example"><input type="password" name="pass">
<input type="hidden" name="t" value="1"><input type="submit" name="go" value="Log in">
<button>Cancel</button></form><form action="?q"><input name="q"></form>
HTML
cat >"$out/table" <<'HTML'
<table border="1" style="width:100%"><tr><th>A</th><td colspan="2">B</td></tr>
<tr><td rowspan="3"><ul><li>one<li>two<ol><li>x</ol></ul></td></tr></table>
<div style="position:absolute;left:10px;top:2000px;overflow:hidden;height:5px">far</div>
<pre>  pre   text
line</pre><div style="background:url(bg.png) repeat;height:100px"></div>
HTML
printf '<p><b><i>unclosed<table><td>cell<a href="javascript:x()">js</a><script>x</script>' >"$out/broken"
printf '<base href="http://other.example/base/"><a href="../up">up</a><img src="//cdn.example/i.png">' >"$out/base"
printf '\xef\xbb\xbf<p style="font-size:9999px;width:-5px;margin:-100000px">\xff\xfe big</p>' >"$out/odd"
# Hostile pages: deep nesting (a stack overflow in the parser, minutes of layout), nested
# tables by tag and by style (each level doubles the layout), many elements at some depth,
# formatting elements the parser reopens, and markup that made the parser abort.
repeat() { local i; for ((i = 0; i < $2; ++i)); do printf '%s' "$1"; done; }
repeat '<div>' 30000 >"$out/deep-divs"
repeat '<table><td>x' 18 >"$out/nested-tables"
repeat '<div style="display:table"><div style="display:table-cell">' 18 >"$out/nested-css-tables"
{ repeat '<div>' 20; repeat '<p>x <b>y</b></p>' 2000; } >"$out/deep-and-wide"
for ((i = 0; i < 600; ++i)); do printf '<b id=%d><p>x</p>' "$i"; done >"$out/reopened-formatting"
for ((i = 0; i < 490; ++i)); do printf '<b id=%d><p>x</p>' "$i"; done >"$out/reopened-formatting-under-the-depth"
repeat '<a href=x><svg><desc></a>' 200 >"$out/adopted-links"
printf '<table><svg><title><![CDATA[a]]>b' >"$out/cdata-in-table"
printf '<template><tr><svg><td><foreignObject><template></template><template></template></tr>' >"$out/template-in-table"
