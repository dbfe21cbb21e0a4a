#pragma once
// litehtml backend of the web view's pages: Debian's liblitehtml (0.6, which parses with
// gumbo itself) lays pages out with CSS; a container of ours measures and draws their
// text through the renderer's TextRasterizer and their boxes, borders and pictures onto
// the software renderer's images.
//
// Gives: WebPageEngine and WebPage (platform/ui/WebPage.h); a default style sheet of our
// own for the HTML elements (headings, paragraphs, lists, tables, links, forms); text in
// the two system faces (regular and bold) at any size, underline and line-through; solid
// borders and background colours; pictures (<img> and CSS backgrounds, no-repeat or
// tiled), and a missing picture's alt text in its place; text, password and hidden
// fields and submit buttons laid out as boxes (the web view lays its own text fields over
// them); check boxes and radio buttons with their checked mark; list boxes shown closed
// with their chosen option; blocks with dir="rtl" right-aligned, and the words of every
// line in the order the bidirectional algorithm gives them; closing punctuation kept on
// the line of the word before it (it takes that word's style); colspan and rowspan as
// browsers read them (at most 1000 columns, 65534 rows). A page nested deeper than litehtml
// can lay out safely, or holding too many elements or attributes (HtmlNestingScan.h,
// HtmlNesting.h), is refused with WebPageRefused before litehtml sees it; one whose style
// sheets would cost too much to match (SelectorWork.h) before litehtml styles it; one whose
// style sheets nest tables too deeply or around too much content once its styles are
// parsed, before litehtml adds their anonymous boxes; and one whose tables' grids would
// cost too much (TableGrids.h) before litehtml builds them.
// Leaves out: CSS variables (StyleVariables.h), italic faces and font families, rounded
// corners, dotted and dashed borders (drawn solid), external style sheets (@import and
// <link>), list markers other than a square, opening a list box or choosing in it,
// <textarea>, submitting check boxes and radio buttons, the CSS direction property,
// explicit bidirectional embeddings across words (each word is ordered inside itself, the
// words of a line as wholes).
// Not thread-safe: one page is used by one thread (the main one).
#include "platform/ui/WebPage.h"
#include "platform/ui/render/TextRasterizer.h"

#include <memory>

namespace plat::litehtml_pages {

std::unique_ptr<WebPageEngine> makeWebPageEngine(std::shared_ptr<TextRasterizer> text);

} // namespace plat::litehtml_pages
