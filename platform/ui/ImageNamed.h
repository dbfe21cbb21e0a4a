#pragma once
// Images by name from the application bundle, decoded once and shared while anything
// holds them (the phone's named-image cache).
//
// Gives: lookup of a file name (sub-folders allowed, never "..", never an absolute path)
// in the bundle folder, decoding with the graphics layer (or a decoder set instead), a
// cache that a memory warning empties (images in use stay alive with their holders), and
// the name a cached image was asked for by (to say which picture a view shows).
// Main thread only. Leaves out: images from outside the bundle, screen-scale variants
// ("@2x" names), asset catalogues.
#include "platform/graphics/Image.h"

#include <functional>
#include <string>

namespace plat {

// Decodes the image file at `path`; on failure returns nullptr and says why in `error`.
using ImageDecoder = std::function<ImageRef(const std::string& path, std::string& error)>;

// Replaces the decoder (by default the graphics layer's decodeImageFile); nullptr restores
// the default.
void setImageDecoder(ImageDecoder decoder);

// The bundle image of that name, or nullptr with the reason in `error` (when given).
ImageRef imageNamed(const std::string& name, std::string* error = nullptr);

void purgeNamedImages();

// The name imageNamed gave `image` out under while it is cached; empty for any other image.
std::string nameOfNamedImage(const Image* image);

} // namespace plat
