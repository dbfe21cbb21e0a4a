#include "ContactSheet.h"

#include "CharacterAnimations.h"
#include "Layout.h"
#include "Output.h"
#include "Sounds.h"

#include <sndfile.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace resgen {
namespace {

namespace fs = std::filesystem;

constexpr int kLabelWidth = 190;
constexpr int kPerRow = 12;
constexpr int kGap = 6;

Surface loadPng(const fs::path& path) {
    Surface s(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot read " + path.string());
    return s;
}

Surface loadJpeg(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, sub = 0, colours = 0;
    if (tjDecompressHeader3(handle, bytes.data(), bytes.size(), &width, &height, &sub, &colours) != 0) {
        tjDestroy(handle);
        throw std::runtime_error("cannot read " + path.string());
    }
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    cairo_surface_flush(s.get());
    int rc = tjDecompress2(handle, bytes.data(), bytes.size(), cairo_image_surface_get_data(s.get()), width,
                           cairo_image_surface_get_stride(s.get()), height, TJPF_BGRX, 0);
    tjDestroy(handle);
    if (rc != 0) throw std::runtime_error("cannot decode " + path.string());
    cairo_surface_mark_dirty(s.get());
    return s;
}

std::vector<fs::path> sortedFiles(const fs::path& dir, const std::string& extension) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void label(cairo_t* cr, double x, double y, const std::string& text, double size, bool bold = true) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

struct Row {
    std::string title;
    std::vector<fs::path> frames;
    double cellWidth, cellHeight, scale;
};

std::vector<float> readWav(const fs::path& path, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    rate = info.samplerate;
    return samples;
}

} // namespace

void writeContactSheet(const std::string& bundleDir, const std::string& device, const std::string& outPath) {
    const bool tablet = device == "tablet";
    const DeviceLayout& layout = tablet ? tabletLayout() : phoneLayout();
    const fs::path bundle(bundleDir);
    const fs::path frames = bundle / layout.animationFolder;
    Surface background =
        loadJpeg(bundle / (tablet ? "Blood-membrane-iPad.jpg" : "Blood-membrane-iPhone.jpg"));

    const double scale = tablet ? 0.5 : 1.0;
    std::vector<Row> rows;
    std::vector<std::string> names;
    for (const FrameFolder& f : characterFolders())
        names.push_back(f.name);
    names.push_back("needle");
    for (const std::string& name : names) {
        double s = name == "needle" ? 200.0 / layout.screenHeight : scale;
        double w = (name == "needle" ? layout.screenWidth : layout.viewWidth) * s;
        double h = (name == "needle" ? layout.screenHeight : layout.viewHeight) * s;
        rows.push_back({name, sortedFiles(frames / name, ".png"), w, h, s});
    }
    std::vector<fs::path> images = sortedFiles(bundle, ".png");
    std::vector<fs::path> sounds = sortedFiles(bundle / "SoundsBacteria", ".wav");

    // Measure.
    double width = kLabelWidth + kPerRow * (layout.viewWidth * scale + kGap), height = 50;
    for (const Row& r : rows) {
        int lines = std::max<int>(1, int((r.frames.size() + kPerRow - 1) / kPerRow));
        height += lines * (r.cellHeight + 18) + kGap;
    }
    height += 2 * (120 + 30) + 40 + ((int(sounds.size()) + 3) / 4) * 80 + 20;
    Canvas sheet{int(width), int(height)};
    cairo_t* cr = sheet.cr();
    cairo_set_source_rgb(cr, 0.13, 0.14, 0.16);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    label(cr, 12, 32, "Jibberloo bundle: " + device + " (" + layout.animationFolder + ")", 20);

    double y = 50;
    for (const Row& r : rows) {
        cairo_set_source_rgb(cr, 0.9, 0.95, 0.85);
        label(cr, 12, y + 24, r.title, 15);
        cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
        label(cr, 12, y + 44, std::to_string(r.frames.size()) + " frames", 12, false);
        for (size_t i = 0; i < r.frames.size(); ++i) {
            double x = kLabelWidth + (i % kPerRow) * (r.cellWidth + kGap);
            double cy = y + (i / kPerRow) * (r.cellHeight + 18);
            cairo_save(cr);
            cairo_rectangle(cr, x, cy, r.cellWidth, r.cellHeight);
            cairo_clip(cr);
            // The background as the character sees it (its middle), the frame over it.
            cairo_save(cr);
            cairo_translate(cr, x, cy);
            cairo_scale(cr, r.scale, r.scale);
            double bx = r.title == "needle" ? 0 : (layout.screenWidth - layout.viewWidth) / 2.0;
            double by = r.title == "needle" ? 0 : (layout.screenHeight - layout.viewHeight) / 2.0;
            cairo_set_source_surface(cr, background.get(), -bx, -by);
            cairo_paint(cr);
            Surface frame = loadPng(r.frames[i]);
            cairo_set_source_surface(cr, frame.get(), 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_restore(cr);
            cairo_set_source_rgb(cr, 0.65, 0.65, 0.65);
            label(cr, x + 2, cy + r.cellHeight + 13, std::to_string(i), 11, false);
        }
        int lines = std::max<int>(1, int((r.frames.size() + kPerRow - 1) / kPerRow));
        y += lines * (r.cellHeight + 18) + kGap;
    }

    // Buttons and the pill, at their own size over the background, wrapping as needed.
    cairo_set_source_rgb(cr, 0.9, 0.95, 0.85);
    label(cr, 12, y + 24, "images", 15);
    double x = kLabelWidth, lineHeight = 0;
    for (const fs::path& path : images) {
        Surface img = loadPng(path);
        int w = cairo_image_surface_get_width(img.get()), h = cairo_image_surface_get_height(img.get());
        if (w > 200) continue; // the about backdrop is shown by the about page
        if (x + std::max(w, 70) > width - 10) {
            x = kLabelWidth;
            y += lineHeight + 30;
            lineHeight = 0;
        }
        cairo_save(cr);
        cairo_rectangle(cr, x, y + 10, w, h);
        cairo_clip(cr);
        cairo_set_source_surface(cr, background.get(), x - 40, y + 10 - 200);
        cairo_paint(cr);
        cairo_set_source_surface(cr, img.get(), x, y + 10);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
        label(cr, x, y + 10 + h + 12, path.stem().string(), 9, false);
        x += std::max(w, 70) + 12;
        lineHeight = std::max<double>(lineHeight, h);
    }
    y += lineHeight + 40;

    // Sounds as waveforms.
    const double waveWidth = (width - kLabelWidth - 30) / 4;
    cairo_set_source_rgb(cr, 0.9, 0.95, 0.85);
    label(cr, 12, y + 24, "SoundsBacteria", 15);
    for (size_t i = 0; i < sounds.size(); ++i) {
        int rate = 0;
        std::vector<float> samples = readWav(sounds[i], rate);
        double wx = kLabelWidth + (i % 4) * (waveWidth + 10), wy = y + (i / 4) * 80;
        cairo_set_source_rgb(cr, 0.2, 0.22, 0.25);
        cairo_rectangle(cr, wx, wy, waveWidth, 56);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.55, 0.95, 0.5);
        const double seconds = double(samples.size()) / std::max(1, rate);
        const double pixelsPerSecond = waveWidth / 2.0;
        for (int px = 0; px < int(seconds * pixelsPerSecond); ++px) {
            size_t a = size_t(px / pixelsPerSecond * rate),
                   b = std::min(samples.size(), size_t((px + 1) / pixelsPerSecond * rate));
            float peak = 0;
            for (size_t k = a; k < b; ++k)
                peak = std::max(peak, std::fabs(samples[k]));
            cairo_rectangle(cr, wx + px, wy + 28 - peak * 28, 1, std::max(1.0, peak * 56.0));
        }
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
        char text[96];
        std::snprintf(text, sizeof text, "%s  %.2f s  %d Hz", sounds[i].stem().c_str(), seconds, rate);
        label(cr, wx, wy + 70, text, 11, false);
    }
    writePng(sheet.surface.get(), outPath);
}

} // namespace resgen
