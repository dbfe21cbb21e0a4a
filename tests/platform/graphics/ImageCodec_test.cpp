#include "platform/graphics/ImageCodec.h"
#include "tests/platform/graphics/ImageFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using plat::Image;
using plat::ImageError;
using plat::Rgba;

namespace {

// Straight-alpha pixels of the 4x2 pattern the decoders must reproduce.
const std::vector<Rgba> kOpaquePattern = {
    {255, 0, 0, 255}, {0, 255, 0, 255},  {0, 0, 255, 255},    {255, 255, 255, 255},
    {0, 0, 0, 255},   {12, 34, 56, 255}, {200, 100, 50, 255}, {128, 128, 128, 255},
};
const std::vector<Rgba> kBinaryAlphaPattern = {
    {255, 0, 0, 255}, {0, 0, 0, 0},      {0, 0, 255, 255},    {0, 0, 0, 0},
    {0, 0, 0, 0},     {12, 34, 56, 255}, {200, 100, 50, 255}, {128, 128, 128, 255},
};
const std::vector<Rgba> kTranslucentPattern = {
    {255, 0, 0, 128}, {0, 0, 0, 0},      {0, 0, 255, 255},    {255, 255, 255, 1},
    {0, 200, 0, 64},  {12, 34, 56, 200}, {200, 100, 50, 255}, {128, 128, 128, 127},
};

uint32_t premultiplied(Rgba c) {
    return plat::premultipliedPixel(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

void expectPixels(const Image& image, const std::vector<Rgba>& straight, int tolerance = 0) {
    ASSERT_EQ(size_t(image.width() * image.height()), straight.size());
    for (int i = 0; i < int(straight.size()); ++i) {
        const Rgba want = plat::unpackPixel(premultiplied(straight[size_t(i)]));
        const Rgba got = plat::unpackPixel(image.pixels()[i]);
        SCOPED_TRACE("pixel " + std::to_string(i));
        EXPECT_NEAR(got.r, want.r, tolerance);
        EXPECT_NEAR(got.g, want.g, tolerance);
        EXPECT_NEAR(got.b, want.b, tolerance);
        EXPECT_NEAR(got.a, want.a, tolerance);
    }
}

// A smooth opaque picture, kind to JPEG.
Image gradient(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.mutablePixels()[y * width + x] =
                plat::packPixel({uint8_t(x * 255 / (width - 1)), uint8_t(y * 255 / (height - 1)), 96, 255});
    return image;
}

Image fromStraight(const std::vector<Rgba>& pixels, int width, int height) {
    Image image(width, height);
    for (size_t i = 0; i < pixels.size(); ++i)
        image.mutablePixels()[i] = premultiplied(pixels[i]);
    return image;
}

} // namespace

TEST(DecodeImage, ReadsTheFormatsOtherProgramsWrite) {
    const std::string dir = testenv::makeScratchDir("formats");
    struct Case {
        const char* file;
        const char* imageMagickPrefix;
        const std::vector<Rgba>& pattern;
    } cases[] = {
        {"rgba.png", "PNG32:", kTranslucentPattern},
        {"rgb.png", "PNG24:", kOpaquePattern},
        {"palette.png", "PNG8:", kBinaryAlphaPattern},
        {"deep.png", "PNG64:", kTranslucentPattern},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + "/" + c.file;
        fixtures::makeImage(dir, c.pattern, 4, 2, std::string(c.imageMagickPrefix) + path);
        const plat::ImageRef image = plat::decodeImageFile(path);
        EXPECT_EQ(image->width(), 4);
        EXPECT_EQ(image->height(), 2);
        expectPixels(*image, c.pattern);
    }
}

// The bundle holds only PNG and JPEG: every other format is refused, and so is a picture
// whose header asks for more pixels than the decoder allows, before any pixel is decoded.
TEST(DecodeImage, RefusesOtherFormatsAndOversizedPicturesFromTheirHeader) {
    const std::string dir = testenv::makeScratchDir("refused");
    for (const char* made :
         {"GIF:picture.gif", "BMP3:picture.bmp", "TIFF:picture.tif", "PNG32:small.png", "JPEG:small.jpg"}) {
        const std::string spec = made;
        fixtures::makeImage(dir, kOpaquePattern, 4, 2,
                            spec.substr(0, spec.find(':') + 1) + dir + "/" + spec.substr(spec.find(':') + 1));
    }
    // An uncompressed 32-bit TGA (a format with no signature), rows from the top.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 32, 0x28};
    for (const Rgba& p : kTranslucentPattern)
        tga.insert(tga.end(), {p.b, p.g, p.r, p.a});
    const std::string svg = R"(<svg width="4" height="2"></svg>)";
    const std::string xcf = std::string("gimp xcf file\0", 14) + std::string(40, '\0');
    // The small pictures with their headers claiming 16000x16000 pixels, and 9000x1.
    auto resized = [&](const std::string& file, size_t widthAt, int bytes, uint32_t width, uint32_t height) {
        std::vector<uint8_t> data = fixtures::readBytes(dir + "/" + file);
        for (int i = 0; i < bytes; ++i) {
            data[widthAt + size_t(i)] = uint8_t(width >> (8 * (bytes - 1 - i)));
            data[widthAt + size_t(bytes + i)] = uint8_t(height >> (8 * (bytes - 1 - i)));
        }
        return data;
    };
    const std::vector<uint8_t> jpeg = fixtures::readBytes(dir + "/small.jpg");
    size_t sof = 2;
    while (sof + 4 < jpeg.size() && !(jpeg[sof + 1] == 0xC0 || jpeg[sof + 1] == 0xC2))
        sof += 2 + size_t(jpeg[sof + 2] << 8 | jpeg[sof + 3]);
    ASSERT_LT(sof + 4, jpeg.size());
    auto jpegSized = [&](uint16_t width, uint16_t height) {
        std::vector<uint8_t> data = jpeg;
        data[sof + 5] = uint8_t(height >> 8), data[sof + 6] = uint8_t(height);
        data[sof + 7] = uint8_t(width >> 8), data[sof + 8] = uint8_t(width);
        return data;
    };
    const struct {
        std::string file;
        std::vector<uint8_t> bytes; // empty: the file made above
        const char* reason;
    } cases[] = {
        {"picture.gif", {}, "not a PNG or JPEG image"},
        {"picture.bmp", {}, "not a PNG or JPEG image"},
        {"picture.tif", {}, "not a PNG or JPEG image"},
        {"picture.tga", tga, "not a PNG or JPEG image"},
        {"picture.svg", {svg.begin(), svg.end()}, "not a PNG or JPEG image"},
        {"picture.xcf", {xcf.begin(), xcf.end()}, "not a PNG or JPEG image"},
        {"huge.png", resized("small.png", 16, 4, 16000, 16000), "16000x16000 pixels is more than"},
        {"wide.png", resized("small.png", 16, 4, 9000, 1), "9000x1 pixels is more than"},
        {"huge.jpg", jpegSized(16000, 16000), "16000x16000 pixels is more than"},
        {"sizeless.jpg", jpegSized(0, 2), "no size in its JPG header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + "/" + c.file;
        if (!c.bytes.empty()) fixtures::writeBytes(path, c.bytes);
        try {
            plat::decodeImageFile(path);
            ADD_FAILURE() << "decoded";
        } catch (const ImageError& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_EQ(std::string(e.what()).rfind("cannot decode image \"" + path + "\": " + c.reason, 0), 0u)
                << e.what();
        }
    }
    EXPECT_EQ(plat::decodeImageFile(dir + "/small.png")->width(), 4);
    EXPECT_EQ(plat::decodeImageFile(dir + "/small.jpg")->width(), 4);
}

TEST(DecodeImage, ReadsJpegWithinItsLoss) {
    const std::string dir = testenv::makeScratchDir("jpeg");
    // Four flat 16x16 quadrants; the samples are taken away from the edges.
    const Rgba quadrants[] = {
        {220, 30, 30, 255}, {30, 200, 40, 255}, {20, 40, 210, 255}, {240, 240, 230, 255}};
    std::vector<Rgba> pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            pixels.push_back(quadrants[(y / 16) * 2 + x / 16]);
    fixtures::makeImage(dir, pixels, 32, 32, dir + "/quadrants.jpg", "-quality 95");

    const auto bytes = fixtures::readBytes(dir + "/quadrants.jpg");
    for (const auto& image : {plat::decodeImageFile(dir + "/quadrants.jpg"),
                              plat::decodeImageData(bytes.data(), bytes.size(), "quadrants")}) {
        ASSERT_EQ(image->width(), 32);
        for (int q = 0; q < 4; ++q) {
            const Rgba got = image->rgba(8 + 16 * (q % 2), 8 + 16 * (q / 2));
            EXPECT_NEAR(got.r, quadrants[q].r, 6);
            EXPECT_NEAR(got.g, quadrants[q].g, 6);
            EXPECT_NEAR(got.b, quadrants[q].b, 6);
            EXPECT_EQ(got.a, 255);
        }
    }
}

TEST(DecodeImage, RefusesBadFilesNamingThem) {
    const std::string dir = testenv::makeScratchDir("bad");
    fixtures::makeImage(dir, kTranslucentPattern, 4, 2, dir + "/good.png");
    const auto good = fixtures::readBytes(dir + "/good.png");

    auto damaged = good;
    const auto idat = std::search(good.begin(), good.end(), std::begin("IDAT"), std::end("IDAT") - 1);
    ASSERT_NE(idat, good.end());
    damaged[size_t(idat - good.begin()) + 6] ^= 0xFF; // the pixel data no longer matches its checksum
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty.png", {}},
        {"text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
        {"truncated.png", {good.begin(), good.begin() + long(good.size() / 2)}},
        {"damaged.png", damaged},
        {"header-only.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0}},
    };
    std::vector<std::string> paths{dir + "/missing.png", dir};
    for (const auto& c : cases) {
        paths.push_back(dir + "/" + c.name);
        fixtures::writeBytes(paths.back(), c.bytes);
    }
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        try {
            plat::decodeImageFile(path);
            ADD_FAILURE() << "decoded";
        } catch (const ImageError& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
        }
    }

    try {
        plat::decodeImageData(cases[1].bytes.data(), cases[1].bytes.size(), "photo");
        ADD_FAILURE() << "decoded";
    } catch (const ImageError& e) {
        EXPECT_EQ(e.path(), "photo");
    }
}

TEST(DecodeImage, EveryCutOffFileIsRefusedOrDecodedWithoutHanging) {
    const std::string dir = testenv::makeScratchDir("prefixes");
    for (const char* output : {"PNG32:cut.png", "GIF:cut.gif", "JPEG:cut.jpg", "BMP3:cut.bmp"}) {
        const std::string spec = output, file = dir + "/" + spec.substr(spec.find(':') + 1);
        fixtures::makeImage(dir, kBinaryAlphaPattern, 4, 2, spec.substr(0, spec.find(':') + 1) + file);
        const auto bytes = fixtures::readBytes(file);
        for (size_t length = 0; length < bytes.size(); ++length) {
            try {
                const plat::ImageRef image = plat::decodeImageData(bytes.data(), length, file);
                EXPECT_EQ(image->width(), 4) << file << " cut at " << length;
            } catch (const ImageError& e) {
                EXPECT_EQ(e.path(), file);
            }
        }
    }
}

TEST(EncodeJpeg, DecodesAgainCloseToTheOriginal) {
    const std::string dir = testenv::makeScratchDir("jpeg-out");
    const Image original = gradient(64, 48);
    const std::string path = dir + "/frame.jpg";
    plat::writeJpegFile(original, path, 0.9);
    EXPECT_EQ(fixtures::identify(dir, path), "JPEG 64x48");

    const plat::ImageRef decoded = plat::decodeImageFile(path);
    ASSERT_EQ(decoded->width(), 64);
    ASSERT_EQ(decoded->height(), 48);
    double totalError = 0;
    int worst = 0;
    for (int i = 0; i < 64 * 48; ++i) {
        const Rgba a = plat::unpackPixel(original.pixels()[i]), b = plat::unpackPixel(decoded->pixels()[i]);
        for (int d : {a.r - b.r, a.g - b.g, a.b - b.b}) {
            totalError += std::abs(d);
            worst = std::max(worst, std::abs(d));
        }
        ASSERT_EQ(b.a, 255);
    }
    EXPECT_LT(totalError / (64 * 48 * 3), 2.0);
    EXPECT_LE(worst, 12);
}

TEST(EncodeJpeg, QualityTradesSizeAndTranslucencyFallsOnBlack) {
    const Image picture = gradient(64, 48);
    const auto low = plat::encodeJpeg(picture, 0.1), high = plat::encodeJpeg(picture, 0.9);
    EXPECT_LT(low.size(), high.size());
    EXPECT_EQ(plat::encodeJpeg(picture, -3.0), plat::encodeJpeg(picture, 0.0));
    EXPECT_EQ(plat::encodeJpeg(picture, 7.0), plat::encodeJpeg(picture, 1.0));

    const Image halfRed = fromStraight(std::vector<Rgba>(16 * 16, Rgba{255, 0, 0, 128}), 16, 16);
    const auto bytes = plat::encodeJpeg(halfRed, 1.0);
    const Rgba got = plat::decodeImageData(bytes.data(), bytes.size(), "half red")->rgba(8, 8);
    EXPECT_NEAR(got.r, 128, 4);
    EXPECT_NEAR(got.g, 0, 4);
    EXPECT_NEAR(got.b, 0, 4);

    EXPECT_THROW(plat::encodeJpeg(Image(0, 5), 0.5), ImageError);
}

TEST(EncodePng, RoundTripsExactlyAndOtherProgramsReadIt) {
    // Opaque pictures are stored without alpha and translucent ones with it, so the cases
    // include one translucent pixel at the very end, and pictures of many rows for the
    // row filter.
    Image lastPixelTranslucent = gradient(37, 23);
    lastPixelTranslucent.mutablePixels()[37 * 23 - 1] = premultiplied({10, 20, 30, 99});
    Image translucentGradient = gradient(37, 23);
    for (int i = 0; i < 37 * 23; ++i) {
        const Rgba c = plat::unpackPixel(translucentGradient.pixels()[i]);
        translucentGradient.mutablePixels()[i] = premultiplied({c.r, c.g, c.b, uint8_t(i * 7 % 256)});
    }
    const struct {
        const char* name;
        Image picture;
    } cases[] = {
        {"translucent", fromStraight(kTranslucentPattern, 4, 2)},
        {"opaque", fromStraight(kOpaquePattern, 4, 2)},
        {"opaque gradient", gradient(37, 23)},
        {"last pixel translucent", lastPixelTranslucent},
        {"translucent gradient", translucentGradient},
    };
    const std::string dir = testenv::makeScratchDir("png-out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image& original = c.picture;
        const int width = original.width(), height = original.height();
        const size_t count = size_t(width) * size_t(height);
        const std::string path = dir + "/frame.png";
        fixtures::writeBytes(path, {'o', 'l', 'd'});
        plat::writePngFile(original, path);

        const plat::ImageRef decoded = plat::decodeImageFile(path);
        ASSERT_EQ(decoded->width(), width);
        ASSERT_EQ(decoded->height(), height);
        EXPECT_TRUE(std::equal(original.pixels(), original.pixels() + count, decoded->pixels()));

        EXPECT_EQ(fixtures::identify(dir, path),
                  "PNG " + std::to_string(width) + "x" + std::to_string(height));
        const std::vector<Rgba> seen = fixtures::readImage(dir, path);
        ASSERT_EQ(seen.size(), count);
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(premultiplied(seen[i]), original.pixels()[i]); // straight alpha, same colours
        }
        EXPECT_EQ(plat::encodePng(original), fixtures::readBytes(path));
    }
}

TEST(EncodePng, FailedWritesNameThePathAndLeaveNothingBehind) {
    const std::string dir = testenv::makeScratchDir("png-fail");
    const Image picture = gradient(8, 8);
    const std::string intoMissingFolder = dir + "/no-such-folder/frame.png";
    try {
        plat::writePngFile(picture, intoMissingFolder);
        ADD_FAILURE() << "written";
    } catch (const ImageError& e) {
        EXPECT_EQ(e.path(), intoMissingFolder);
    }

    const std::string existing = dir + "/kept.png";
    fixtures::writeBytes(existing, {'k', 'e', 'p', 't'});
    EXPECT_THROW(plat::writePngFile(Image(0, 0), existing), ImageError);
    EXPECT_EQ(fixtures::readBytes(existing), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}
