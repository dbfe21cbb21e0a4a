#pragma once
// litehtml backend of the web view's pages: Debian's liblitehtml (0.6, which parses with
// gumbo itself) lays a page out with CSS, its words measured through the renderer's
// TextRasterizer, and what it would draw is recorded as the layout's display list
// (WebPageLayout.h). This is the page worker's work (frontend/pageworker), done in a
// process of its own that the kernel bounds, because litehtml's cost has no bound of its
// own.
//
// Gives: a default style sheet of our own for the HTML elements (headings, paragraphs,
// lists, tables, links, forms); text in the two system faces (regular and bold) at any
// size, underline and line-through; solid borders and background colours; pictures (<img>
// and CSS backgrounds, no-repeat or tiled) at the sizes the request gives, and a missing
// picture's alt text in its place; text, password and hidden fields and submit buttons
// laid out as boxes (the web view lays its own text fields over them); check boxes and
// radio buttons with their checked mark; list boxes shown closed with their chosen
// option; blocks with dir="rtl" right-aligned, and the words of every line in the order
// the bidirectional algorithm gives them; closing punctuation kept on the line of the word
// before it (it takes that word's style); colspan and rowspan as browsers read them (at
// most 1000 columns, 65534 rows); the root element laid out as a block however it was
// styled; the places of links and form controls, as litehtml finds the element under a
// point. A page nested deeper than litehtml can lay out without overflowing its stack, or
// holding more elements or attributes than the worker could ever lay out (HtmlNestingScan.h,
// HtmlNesting.h), is refused with WebPageRefused before litehtml sees it; one whose style
// sheets would cost too much to match (SelectorWork.h) before litehtml styles it; one whose
// style sheets nest tables too deeply or around too much content once its styles are
// parsed, before litehtml adds their anonymous boxes; and one whose tables' grids would
// cost too much (TableGrids.h) before litehtml builds them.
// Leaves out: CSS variables (a declaration that uses one: StyleVariables.h), flex and grid
// layouts (litehtml 0.6 has neither: such a box is inline to it), italic faces and font
// families, rounded corners, dotted and dashed borders (drawn solid), external style sheets
// (@import and <link>), list markers other than a square, opening a list box or choosing in
// it, <textarea>, submitting check boxes and radio buttons, the CSS direction property,
// explicit bidirectional embeddings across words (each word is ordered inside itself, the
// words of a line as wholes).
#include "platform/ui/WebPageLayout.h"
#include "platform/ui/render/TextRasterizer.h"

namespace plat::litehtml_pages {

// Lays `request`'s page out in this process. Throws WebPageRefused for a page it will not
// lay out. litehtml recurses and allocates without limits: call it where the kernel bounds
// the process.
WebPageLayout layOutPage(const WebPageRequest& request, TextRasterizer& text);

} // namespace plat::litehtml_pages
