// The style every page starts from: how the HTML elements look before the page's own
// styles. Sizes are CSS pixels (one point each).
#include "platform/ui/backends/litehtml/DefaultStyleSheet.h"

namespace plat::litehtml_pages {

// The rules follow the usual browser defaults. Sizes in em scale with the element's font size. For
// example, h1 is 2em of body's 16px, which gives 32px, and its 0.67em margins come to about
// 21.4px. Nested lists lose their vertical margins through the `ul ul` rules. Form controls drop
// to 14px, so an input's 12em width is 168px. Hidden inputs, option and optgroup are never
// displayed. The dir attribute sets alignment in either letter case.
const char* const kDefaultStyleSheet = R"CSS(
html { display: block; height: 100%; }
head, script, style, title, meta, link, base, noscript, template, noframes { display: none; }
body { display: block; margin: 8px; font-size: 16px; line-height: normal; color: #000; }
div, p, form, header, footer, section, article, nav, aside, main, address, figure,
blockquote, center, hr, dl, dt, dd, fieldset, legend, details, summary { display: block; }
p, dl, blockquote, figure { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
dd { margin-left: 40px; }
center { text-align: center; }
h1, h2, h3, h4, h5, h6 { display: block; font-weight: bold; }
h1 { font-size: 2em; margin: 0.67em 0; }
h2 { font-size: 1.5em; margin: 0.83em 0; }
h3 { font-size: 1.17em; margin: 1em 0; }
h4 { margin: 1.33em 0; }
h5 { font-size: 0.83em; margin: 1.67em 0; }
h6 { font-size: 0.67em; margin: 2.33em 0; }
b, strong, th { font-weight: bold; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub, sup { font-size: 0.83em; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
a:link, a[href] { color: #0645ad; text-decoration: underline; }
pre, code, kbd, samp, tt { font-family: monospace; }
pre { display: block; white-space: pre; margin: 1em 0; }
br { display: block; }
hr { border: 1px solid #888; margin: 0.5em 0; height: 0; }
ul, ol, menu, dir { display: block; margin: 1em 0; padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul, ul ol, ol ol { margin-top: 0; margin-bottom: 0; }
li { display: list-item; }
img { display: inline-block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
input, button, select, textarea { display: inline-block; font-size: 14px; }
input { width: 12em; height: 1.5em; border: 1px solid #767676; background-color: #fff;
        padding: 1px 2px; margin: 2px 0; }
input[type="hidden"] { display: none; }
input[type="submit"], input[type="button"], input[type="reset"], button {
  width: auto; height: auto; padding: 2px 8px; border: 1px solid #767676;
  background-color: #e9e9ed; text-align: center; margin: 2px 0; }
input[type="checkbox"], input[type="radio"] { width: 13px; height: 13px; padding: 0; }
textarea { width: 16em; height: 3em; border: 1px solid #767676; }
select { border: 1px solid #767676; background-color: #fff; padding: 1px 4px; margin: 2px 0;
         white-space: nowrap; }
option, optgroup { display: none; }
[dir="rtl"], [dir="RTL"] { text-align: right; }
[dir="ltr"], [dir="LTR"] { text-align: left; }
)CSS";

} // namespace plat::litehtml_pages
