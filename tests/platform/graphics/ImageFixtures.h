#pragma once
// Fixture images for the graphics tests, made and read back with ImageMagick so that the
// codecs are checked against another program rather than against themselves.
#include "platform/graphics/Image.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixtures {

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void run(const std::string& command) {
    if (std::system((command + " 2>/dev/null").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

inline std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// Writes straight-alpha pixels (row by row) to output, an ImageMagick output name that may carry a
// format prefix ("PNG8:/dir/a.png"); options go between input and output ("-quality 95").
inline void makeImage(const std::string& dir, const std::vector<plat::Rgba>& pixels, int width, int height,
                      const std::string& output, const std::string& options = "") {
    std::vector<uint8_t> raw;
    for (const auto& p : pixels)
        raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
    const std::string rawPath = dir + "/fixture.rgba";
    writeBytes(rawPath, raw);
    run("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
        " -depth 8 rgba:" + quoted(rawPath) + " " + options + " " + quoted(output));
}

// The bytes of a width x height picture of one colour ("#3050c0") that ImageMagick writes
// to output (named as for makeImage) with `options` ("-colorspace CMYK"); quick at any size.
inline std::vector<uint8_t> flatImage(const std::string& colour, int width, int height,
                                      const std::string& output, const std::string& options = "") {
    run("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:'" + colour + "' " +
        options + " " + quoted(output));
    return readBytes(output.substr(output.find(':') == std::string::npos ? 0 : output.find(':') + 1));
}

// The file's pixels as ImageMagick reads them: straight alpha, row by row.
inline std::vector<plat::Rgba> readImage(const std::string& dir, const std::string& path) {
    const std::string rawPath = dir + "/readback.rgba";
    run("convert " + quoted(path) + " -depth 8 rgba:" + quoted(rawPath));
    const std::vector<uint8_t> raw = readBytes(rawPath);
    std::vector<plat::Rgba> pixels;
    for (size_t i = 0; i + 3 < raw.size(); i += 4)
        pixels.push_back({raw[i], raw[i + 1], raw[i + 2], raw[i + 3]});
    return pixels;
}

// "FORMAT WIDTHxHEIGHT" as ImageMagick identifies the file.
inline std::string identify(const std::string& dir, const std::string& path) {
    const std::string out = dir + "/identify.txt";
    run("identify -format '%m %wx%h' " + quoted(path) + " > " + quoted(out));
    const auto bytes = readBytes(out);
    return {bytes.begin(), bytes.end()};
}

} // namespace fixtures
