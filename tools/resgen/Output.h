#pragma once
// Writing the bundle's files: PNG (with alpha) and JPEG pictures from cairo surfaces,
// 16-bit mono WAV sounds, plain texts, and the folders they go in.
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

namespace resgen {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// A transparent ARGB surface and a context drawing on it.
struct Canvas {
    Canvas(int width, int height);
    Surface surface;
    Context context;
    int width;
    int height;
    cairo_t* cr() const { return context.get(); }
};

void makeDirectories(const std::string& path);
void removeTree(const std::string& path);
void writePng(cairo_surface_t* surface, const std::string& path);
// Baseline JPEG of an opaque surface (alpha is ignored).
void writeJpeg(cairo_surface_t* surface, const std::string& path, int quality);
// Samples in [-1, 1], written as 16-bit PCM.
void writeWav(const std::vector<float>& samples, int sampleRate, const std::string& path);
void writeText(const std::string& text, const std::string& path);

} // namespace resgen
