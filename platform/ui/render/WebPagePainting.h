#pragma once
// The software renderer's drawing of laid-out web pages (WebPage.h's WebPagePainter): the
// display list's words through the renderer's text, its boxes, borders and pictures onto
// CPU images.
//
// Gives: only the items that reach what the view shows are drawn; words kept drawn between
// frames (CachedTextLines.h, up to 32 MiB); pictures scaled to the size shown and kept up
// to 32 MiB (a picture whose scaled copy would pass 4 MiB is drawn from the original, only
// where it is seen); tiled backgrounds drawn from the tiles the view shows however far the
// page is scrolled, small pictures joined into tiles of at least 64 pixels a side; a
// missing picture's description in its place; borders drawn solid, at least a pixel wide.
// Leaves out: rounded corners, dotted and dashed borders (drawn solid).
// Not thread-safe: one painter is used by one thread (the main one).
#include "platform/ui/WebPage.h"
#include "platform/ui/render/TextRasterizer.h"

#include <memory>

namespace plat {

std::unique_ptr<WebPagePainter> makeWebPagePainter(std::shared_ptr<TextRasterizer> text);

} // namespace plat
