#include "Output.h"

#include <sndfile.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace resgen {

Canvas::Canvas(int w, int h)
    : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), context(cairo_create(surface.get())),
      width(w), height(h) {
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot make a " + std::to_string(w) + "x" + std::to_string(h) + " surface");
}

void makeDirectories(const std::string& path) {
    std::filesystem::create_directories(path);
}

void removeTree(const std::string& path) {
    std::filesystem::remove_all(path);
}

void writePng(cairo_surface_t* surface, const std::string& path) {
    cairo_surface_flush(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path + ": " + cairo_status_to_string(status));
}

void writeJpeg(cairo_surface_t* surface, const std::string& path, int quality) {
    cairo_surface_flush(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    tjhandle handle = tjInitCompress();
    if (!handle) throw std::runtime_error("cannot start the JPEG encoder");
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Cairo keeps ARGB in native-endian 32-bit words: B, G, R, A in memory on little-endian.
    int rc = tjCompress2(handle, pixels, width, stride, height, TJPF_BGRX, &jpeg, &size, TJSAMP_420, quality,
                         TJFLAG_ACCURATEDCT);
    std::string error = rc == 0 ? "" : tjGetErrorStr2(handle);
    tjDestroy(handle);
    if (rc != 0) {
        tjFree(jpeg);
        throw std::runtime_error("cannot encode " + path + ": " + error);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(jpeg), std::streamsize(size));
    tjFree(jpeg);
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeWav(const std::vector<float>& samples, int sampleRate, const std::string& path) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    std::vector<short> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(),
                   [](float s) { return short(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f)); });
    sf_count_t written = sf_write_short(file, pcm.data(), sf_count_t(pcm.size()));
    sf_close(file);
    if (written != sf_count_t(pcm.size())) throw std::runtime_error("short write to " + path);
}

void writeText(const std::string& text, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace resgen
