#pragma once
// The maker's web service as the grid and news tests meet it: a loopback HTTP server named
// as the service's base address (through the environment, as a deployment would), a fresh
// program state on virtual time, and a URL opener that records what would open.
#include "online/grid/AppsGridNews.h"
#include "online/news/QuorvelNews.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/services/URLOpener.h"
#include "platform/services/backends/recording/RecordingURLOpener.h"
#include "tests/platform/graphics/ImageFixtures.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ProgramState.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace servicepeer {

// 2026-05-10, so file dates set on the virtual clock look like dates of today.
inline constexpr double kStart = 800000000.0;
inline constexpr double kDay = 86400.0;
// Where the service answers the grid feed.
inline constexpr char kFeedPath[] = "/rest/yabblers/v1/iPhone/";

using testenv::readFile;

// A small opaque PNG of one colour.
inline std::string pngBytes(uint8_t red, int size = 4) {
    plat::Image image(size, size);
    std::fill(image.mutablePixels(), image.mutablePixels() + size * size,
              plat::packPixel({red, 20, 30, 255}));
    const std::vector<uint8_t> png = plat::encodePng(image);
    return std::string(png.begin(), png.end());
}

inline std::string hexColour(uint8_t red, uint8_t green, uint8_t blue) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", red, green, blue);
    return text;
}

// A 4000x4000 PNG of the colour of pngBytes in about 2.2 KB (a palette of one colour, one
// bit a pixel), as ImageMagick writes it: 64 MB of pixels at full size.
inline std::string hugeFlatPng(uint8_t red) {
    const std::string path = testenv::makeScratchDir("huge-png") + "/huge.png";
    const std::vector<uint8_t> bytes = fixtures::flatImage(
        hexColour(red, 20, 30), 4000, 4000, path, "-define png:bit-depth=1 -define png:color-type=3");
    return std::string(bytes.begin(), bytes.end());
}

// A CMYK JPEG of one colour as print programs write it (Adobe's marker, inverted inks).
inline std::string cmykJpeg(uint8_t red, uint8_t green, uint8_t blue, int width, int height) {
    const std::string path = testenv::makeScratchDir("cmyk-jpeg") + "/cmyk.jpg";
    const std::vector<uint8_t> bytes =
        fixtures::flatImage(hexColour(red, green, blue), width, height, path, "-colorspace CMYK -quality 95");
    return std::string(bytes.begin(), bytes.end());
}

// The value of `key` in a raw query, or nothing.
inline std::optional<std::string> queryValue(const std::string& query, const std::string& key) {
    std::stringstream pairs(query);
    std::string pair;
    while (std::getline(pairs, pair, '&'))
        if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
    return std::nullopt;
}

class ServiceTest : public ::testing::Test {
  protected:
    ServiceTest() { plat::installURLOpenerBackend(&opener); }
    ~ServiceTest() override { plat::installURLOpenerBackend(nullptr); }

    std::string documents() const { return scope.documents(); }
    // Starts the program again: what a run keeps in memory is gone, the files stay.
    void restart() {
        QuorvelNews::resetSharedNews();
        AppsGridNews::resetSharedAppsGridNews();
    }

    testenv::ProgramState state{{.start = kStart}};
    testnet::NetTestScope scope;
    testnet::TestServer server;
    testenv::ScopedEnv baseAddress{"JIBBERLOO_SERVICE_BASE_URL", server.url("")};
    plat::url_opener_backends::RecordingURLOpener opener;
};

} // namespace servicepeer
