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
# Tables whose grids (rows times columns, spans counted) took gigabytes and minutes, spans
# that are no numbers, and tables made by style sheets.
repeat '<table><tr><td colspan=100000>y</table>' 100 >"$out/colspan-100000-tables"
repeat '<table><tr><td colspan=100000>y</table>' 300 >"$out/colspan-100000-tables-300"
repeat '<table><tr><td colspan=100000>y</table>' 1000 >"$out/colspan-100000-tables-1000"
{ printf '<table><tr>'; repeat '<td colspan=65535 rowspan=65535>y' 50; } >"$out/big-colspans-and-rowspans"
{ printf '<table><tr>'; repeat '<td>' 2000; repeat '<tr>' 2000; } >"$out/rows-times-columns"
{ printf '<table>'; repeat '<tr><td rowspan=65534>x' 500; } >"$out/rowspans-pushing-cells"
{ printf '<table>'; repeat '<tr><td rowspan=65534>x<td colspan=2>y<td rowspan=3>z' 40; } >"$out/rowspans-pushing-some-cells"
{ printf '<table>'; repeat '<tr><td>x' 5000; } >"$out/rows-of-one-cell"
{ printf '<table><tr>'; repeat '<td rowspan=65534>x' 24; printf '<td>x'; repeat '<tr><td>x' 3999; } >"$out/rows-pushed-past-covered-columns"
{ printf '<table><tr>'; repeat '<td colspan=1000>' 15000; } >"$out/one-row-of-wide-cells"
{ printf '<style>p{display:table-row} b{display:table-cell}</style><div style="display:table">'
  repeat '<b>x</b>' 1000; repeat '<p>' 1000; } >"$out/rows-and-cells-by-style"
{ repeat '<table><tr><td>' 7; printf '<table><tr>'; repeat '<td colspan=1000>y' 99; } >"$out/wide-table-in-tables"
printf '<table><tr><td colspan=0>a<td colspan=-5>b<td rowspan=0>c<td rowspan=-3 colspan=x>d<tr><td colspan=-100000>e<td colspan=2147483647 rowspan=2147483647>f</table>' >"$out/spans-no-numbers"
printf '<div><span style="display:table-cell" colspan=5>a</span><div style="display:table-row-group"><b style="display:table-cell" rowspan=9>b</b></div></div>' >"$out/anonymous-tables"
# Tags that open and close nothing, below deep nesting: the parser walks its open elements
# and keeps a copy of them for each (512 KiB of them took 500 MB and seconds).
{ repeat '<div>' 500; repeat '<td></p>' 3000; } >"$out/stray-tags-deep-down"
# Style sheets whose matching backtracks without end: chains of descendant and sibling
# combinators, pseudo-classes that walk siblings, :not inside :not, rules that match every
# element and long declarations; and an ordinary sheet.
{ printf '<style>'; repeat '* ' 26; printf '{color:red}</style>'; repeat '<div>' 40; } >"$out/universal-chain"
{ printf '<style>p'; repeat '~p' 25; printf '{color:red}</style><div>'; repeat '<p>x</p>' 40; } >"$out/sibling-chain"
{ printf '<style>p:last-child{color:red}</style><div>'; repeat '<p>x</p>' 10000; } >"$out/last-child-siblings"
{ printf '<style>p:nth-last-of-type(2){color:red}</style><div>'; repeat '<p>x</p>' 10000; } >"$out/nth-last-of-type-siblings"
{ printf '<style>p'; repeat ':not(' 1000; printf 'a'; repeat ')' 1000; printf '{color:red}</style>'; repeat '<p>x</p>' 200; } >"$out/nested-not"
{ printf '<style>'; repeat '*{color:red}' 2000; printf '</style>'; repeat '<p>x</p>' 2000; } >"$out/rules-matching-all"
{ printf '<style>*{'; repeat 'color:red;' 5000; printf '}</style>'; repeat '<p>x</p>' 2000; } >"$out/long-declarations"
{ printf '<style>.nav ul li a:hover{color:#00f} div p{margin:2px} #id > .x + .y{padding:1px} li:nth-child(odd){color:red}'
  printf ' p:not(.x) span{font-weight:bold} [title^=a], a[href$=".html"]{color:#333} p::before{content:"> "}</style>'
  repeat '<div class="nav"><ul><li><a href="a.html">x</a></li><li><a href="#">y</a></li></ul><div id="id"><p class="x">t</p><p class="y" title="ab">u <span>v</span></p></div></div>' 50; } >"$out/ordinary-style-sheet"
# CSS variables that name themselves (litehtml substituted them for ever) or grow from one
# another, in style sheets, style attributes and attributes read as styles.
printf '<style>body{--a:var(--a)} p{color:var(--a)}</style><p>x</p><p style="--b:var(--b)"><b style="margin:var(--b)">y</b></p><table bgcolor="var(background-color)"><tr><td bgcolor="var(background-color)">z</table>' >"$out/variables-naming-themselves"
{ printf '<style>body{--v0:x'; for ((i = 1; i <= 12; ++i)); do printf ';--v%d:' "$i"; repeat "var(--v$((i - 1))) " 4; done; printf '} p{margin:var(--v12)}</style><p>x</p>'; } >"$out/variables-growing"
# Words too long to break, drawn only where the view shows them: at the largest font size,
# at the normal size, of non-breaking spaces, right to left, and
# a picture shown far larger than any screen.
{ printf '<p style="font-size:256px">'; repeat 'm' 2000; } >"$out/long-word-at-256px"
{ printf '<p style="font-size:180px">'; repeat 'm' 3000; } >"$out/long-word-at-180px"
{ printf '<p>'; head -c 100000 /dev/zero | tr '\0' m; } >"$out/long-word-at-the-normal-size"
{ printf '<p>m'; head -c 20000 /dev/zero | sed 's/\x0/\&nbsp;/g'; } >"$out/non-breaking-spaces"
{ printf '<p dir=rtl style="font-size:256px">'; repeat $'\xd7\x90' 2000; } >"$out/long-right-to-left-word"
printf '<img src="p.png" width=12000 height=12000><div style="background:url(p.png);height:30000px;width:30000px">x</div>' >"$out/picture-larger-than-any-screen"
# Attributes the parser compares with one another (each new one of a tag with the earlier
# ones, those of repeated <html> tags with the merged ones, a new formatting element's with
# each open one of its name), many elements each costing litehtml kilobytes, paragraphs
# below inline elements the parser reopens, and tables made by style sheets around many
# nodes (each level lays them out three times).
attrs() { local i; for ((i = 0; i < $1; ++i)); do printf ' a%d' "$i"; done; }
{ printf '<div'; attrs 300; printf '>x'; } >"$out/element-of-300-attributes"
for ((i = 0; i < 300; ++i)); do printf '<html a%d>' "$i"; done >"$out/html-tags-merged"
for ((i = 0; i < 20; ++i)); do printf '<b'; attrs 200; printf ' id=%d>' "$i"; done >"$out/alike-formatting-attributes"
{ printf '<br'; attrs 250; printf '>'; } >"$out/line-break-of-250-attributes"
repeat "<br>" 12000 >"$out/line-breaks"
{ for ((i = 0; i < 129; ++i)); do printf '<b id=%d><p>x</p>' "$i"; done; repeat '</p><td>' 1000; } >"$out/stray-paragraph-ends-in-bold"
{ printf '<p>'; for ((i = 0; i < 120; ++i)); do printf '<b id=%d><p>x' "$i"; done; } >"$out/bold-reopened-in-each-paragraph"
{ printf '<style>*{display:table}</style>'; repeat '<div>' 40; repeat '<span>x</span>' 2000; } >"$out/every-element-a-table"
{ printf '<style>div{display:table}</style>'; repeat '<div>' 8; repeat '<span>x</span>' 500; } >"$out/spans-in-styled-tables"
