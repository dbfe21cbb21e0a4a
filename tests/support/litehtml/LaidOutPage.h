#pragma once
// A page laid out in this process, as the page worker lays it out (LitehtmlPages.h), with
// the system fonts; and drawn as the web view draws a layout.
#include "platform/graphics/Image.h"
#include "platform/ui/WebPageLayout.h"
#include "platform/ui/render/TextRasterizer.h"

#include <memory>
#include <string>
#include <vector>

namespace testweb {

// The system fonts, opened once.
std::shared_ptr<plat::TextRasterizer> systemText();

// `markup` laid out `width` x `height` points at `scale`, with `pictures` come. Throws
// plat::WebPageRefused.
plat::WebPageLayout layOutHere(const std::string& markup, int width = 320, int height = 480,
                               double scale = 1.0, const std::vector<plat::PictureSize>& pictures = {});

} // namespace testweb
