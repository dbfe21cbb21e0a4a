// Decoding pictures from outside straight to the size they are shown at, and CMYK JPEGs.
// The fixtures are written (and, for CMYK, read back) by ImageMagick.
#include "platform/graphics/ImageCodec.h"
#include "tests/platform/graphics/ImageFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using plat::ImageBox;
using plat::ImageError;
using plat::ImageFit;
using plat::Rgba;

namespace {

// A 400x200 picture of four flat 200x100 quadrants.
constexpr int kQuadrantsWidth = 400, kQuadrantsHeight = 200;

std::vector<Rgba> quadrantPixels(const Rgba (&colours)[4]) {
    std::vector<Rgba> pixels;
    for (int y = 0; y < kQuadrantsHeight; ++y)
        for (int x = 0; x < kQuadrantsWidth; ++x)
            pixels.push_back(colours[(y * 2 / kQuadrantsHeight) * 2 + x * 2 / kQuadrantsWidth]);
    return pixels;
}

// Compares a decoded (premultiplied) pixel with a straight colour.
void expectColour(const Rgba& got, const Rgba& straight, int tolerance, const std::string& where) {
    SCOPED_TRACE(where);
    const Rgba want = plat::unpackPixel(plat::premultipliedPixel(straight.r / 255.0, straight.g / 255.0,
                                                                 straight.b / 255.0, straight.a / 255.0));
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
    EXPECT_NEAR(got.a, want.a, tolerance);
}

std::vector<uint8_t> quadrantsFile(const std::string& dir, const std::string& spec, const Rgba (&colours)[4],
                                   const std::string& options) {
    const std::string path = dir + "/" + spec.substr(spec.find(':') + 1);
    fixtures::makeImage(dir, quadrantPixels(colours), kQuadrantsWidth, kQuadrantsHeight,
                        spec.substr(0, spec.find(':') + 1) + path, options);
    return fixtures::readBytes(path);
}

} // namespace

// Every kind of PNG and JPEG comes out as the box shows it: scaled down with its
// proportions kept, at its own size when it fits, or cut to the box's top-left corner.
TEST(DecodeIntoABox, ScalesDownKeepsOrCropsEveryKindOfPicture) {
    const std::string dir = testenv::makeScratchDir("boxed");
    const Rgba opaque[4] = {{220, 30, 30, 255}, {30, 200, 40, 255}, {20, 40, 210, 255}, {240, 240, 230, 255}};
    const Rgba translucent[4] = {{220, 30, 30, 128}, {0, 0, 0, 0}, {20, 40, 210, 255}, {240, 240, 230, 40}};
    const Rgba grey[4] = {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}};
    const struct {
        const char* spec;
        const Rgba (&colours)[4];
        const char* options;
        int tolerance;
    } pictures[] = {
        {"PNG32:rgba.png", translucent, "", 0},
        {"PNG24:rgb.png", opaque, "", 0},
        {"PNG8:palette.png", opaque, "", 0},
        {"PNG64:deep.png", translucent, "", 0},
        {"PNG32:interlaced.png", translucent, "-interlace PNG", 0},
        {"PNG:grey.png", grey, "-colorspace Gray -depth 2", 0},
        {"JPEG:baseline.jpg", opaque, "-quality 95", 8},
        {"JPEG:progressive.jpg", opaque, "-quality 95 -interlace JPEG", 8},
    };
    const struct {
        ImageBox box;
        int width, height;
        // Where each quadrant's colour is looked for.
        int x[4], y[4];
    } boxes[] = {
        {{100, 100, ImageFit::ScaleDown}, 100, 50, {25, 75, 25, 75}, {12, 12, 37, 37}},
        {{1000, 1000, ImageFit::ScaleDown}, 400, 200, {100, 300, 100, 300}, {50, 50, 150, 150}},
        {{400, 10, ImageFit::ScaleDown}, 20, 10, {5, 15, 5, 15}, {2, 2, 7, 7}},
        {{150, 130, ImageFit::CropTopLeft}, 150, 130, {10, 10, 10, 10}, {10, 10, 120, 120}},
    };
    for (const auto& picture : pictures) {
        const std::vector<uint8_t> bytes = quadrantsFile(dir, picture.spec, picture.colours, picture.options);
        for (const auto& b : boxes) {
            const std::string what = std::string(picture.spec) + " in " + std::to_string(b.box.width) + "x" +
                                     std::to_string(b.box.height);
            SCOPED_TRACE(what);
            const plat::ImageRef image = plat::decodeImageData(bytes.data(), bytes.size(), what, b.box);
            ASSERT_EQ(image->width(), b.width);
            ASSERT_EQ(image->height(), b.height);
            const bool crop = b.box.fit == ImageFit::CropTopLeft;
            for (int q = 0; q < 4; ++q)
                expectColour(image->rgba(b.x[q], b.y[q]), picture.colours[crop ? (q < 2 ? 0 : 2) : q],
                             picture.tolerance, "quadrant " + std::to_string(q));
        }
        // A box the picture fits gives the very pixels of a whole decode.
        const plat::ImageRef whole = plat::decodeImageData(bytes.data(), bytes.size(), picture.spec);
        const plat::ImageRef boxed = plat::decodeImageData(bytes.data(), bytes.size(), picture.spec,
                                                           {kQuadrantsWidth, kQuadrantsHeight});
        EXPECT_TRUE(std::equal(whole->pixels(), whole->pixels() + kQuadrantsWidth * kQuadrantsHeight,
                               boxed->pixels()))
            << picture.spec;
    }
}

// The pixel count is checked from the header before anything is decoded, as for whole
// pictures; data that is cut off or damaged is refused, never half shown.
TEST(DecodeIntoABox, RefusesFromTheHeaderAndRefusesBrokenData) {
    const std::string dir = testenv::makeScratchDir("boxed-bad");
    const Rgba colours[4] = {{220, 30, 30, 255}, {30, 200, 40, 255}, {20, 40, 210, 128}, {240, 240, 230, 0}};
    const std::vector<uint8_t> png = quadrantsFile(dir, "PNG32:plain.png", colours, "");
    const std::vector<uint8_t> interlaced = quadrantsFile(dir, "PNG32:adam7.png", colours, "-interlace PNG");

    std::vector<uint8_t> huge = png;
    for (size_t at : {16u, 20u}) // IHDR's width and height: 16000 each
        huge[at] = 0, huge[at + 1] = 0, huge[at + 2] = 0x3E, huge[at + 3] = 0x80;
    const ImageBox icon{57, 57};
    try {
        plat::decodeImageData(huge.data(), huge.size(), "huge", icon);
        ADD_FAILURE() << "decoded";
    } catch (const ImageError& e) {
        EXPECT_EQ(
            std::string(e.what()).rfind("cannot decode image \"huge\": 16000x16000 pixels is more than", 0),
            0u)
            << e.what();
    }
    EXPECT_THROW(plat::checkImageHeader(huge.data(), huge.size(), "huge"), ImageError);
    const std::string page = "<html>no picture here</html>";
    EXPECT_THROW(plat::checkImageHeader(page.data(), page.size(), "page"), ImageError);
    const plat::ImageHeader header = plat::checkImageHeader(png.data(), png.size(), "plain");
    EXPECT_EQ(std::string(header.format), "PNG");
    EXPECT_EQ(header.width, kQuadrantsWidth);
    EXPECT_EQ(header.height, kQuadrantsHeight);

    for (const std::vector<uint8_t>* file : {&png, &interlaced}) {
        for (size_t length = 0; length < file->size(); length += 1 + length / 16)
            EXPECT_THROW(plat::decodeImageData(file->data(), length, "cut", icon), ImageError) << length;
        std::vector<uint8_t> damaged = *file;
        damaged[damaged.size() / 2] ^= 0x5A;
        EXPECT_THROW(plat::decodeImageData(damaged.data(), damaged.size(), "damaged", icon), ImageError);
    }
}

// A CMYK JPEG as print programs write it, with Adobe's marker and inverted inks, comes out
// in its own colours, whole and in a box, as ImageMagick itself reads it back.
TEST(DecodeJpeg, CmykWithAdobesMarkerShowsItsOwnColours) {
    const std::string dir = testenv::makeScratchDir("cmyk");
    const Rgba colours[4] = {
        {20, 40, 210, 255}, {230, 120, 20, 255}, {30, 200, 40, 255}, {240, 240, 230, 255}};
    const std::vector<uint8_t> bytes =
        quadrantsFile(dir, "JPEG:cmyk.jpg", colours, "-colorspace CMYK -quality 95");
    // The fixture is what it should be: four components and Adobe's APP14 segment.
    const std::string text(bytes.begin(), bytes.end());
    const size_t adobe = text.find("Adobe");
    ASSERT_NE(adobe, std::string::npos);
    ASSERT_GE(adobe, 4u);
    EXPECT_EQ(uint8_t(text[adobe - 3]), 0xEE) << "APP14";
    EXPECT_EQ(fixtures::identify(dir, dir + "/cmyk.jpg"), "JPEG 400x200");
    const std::vector<Rgba> imageMagick = fixtures::readImage(dir, dir + "/cmyk.jpg");
    ASSERT_EQ(imageMagick.size(), size_t(kQuadrantsWidth * kQuadrantsHeight));

    const plat::ImageRef whole = plat::decodeImageData(bytes.data(), bytes.size(), "cmyk");
    const plat::ImageRef boxed = plat::decodeImageData(bytes.data(), bytes.size(), "cmyk", {40, 40});
    ASSERT_EQ(whole->width(), kQuadrantsWidth);
    ASSERT_EQ(boxed->width(), 40);
    ASSERT_EQ(boxed->height(), 20);
    for (int q = 0; q < 4; ++q) {
        const int x = 100 + 200 * (q % 2), y = 50 + 100 * (q / 2);
        expectColour(whole->rgba(x, y), colours[q], 10, "whole, quadrant " + std::to_string(q));
        expectColour(whole->rgba(x, y), imageMagick[size_t(y * kQuadrantsWidth + x)], 3,
                     "as ImageMagick reads it, quadrant " + std::to_string(q));
        expectColour(boxed->rgba(10 + 20 * (q % 2), 5 + 10 * (q / 2)), colours[q], 10,
                     "boxed, quadrant " + std::to_string(q));
    }
}

// What a picture decoded into a box may cost is capped: a progressive JPEG whose
// coefficients need more than the working memory allowed is refused, the same picture
// stored as a baseline JPEG (which needs none) is not, and a whole decode has no such cap.
TEST(DecodeIntoABox, AProgressiveJpegNeedingTooMuchWorkingMemoryIsRefused) {
    const std::string dir = testenv::makeScratchDir("boxed-memory");
    // 4000x3000 pixels with three full-resolution components: 72 MB of coefficients.
    const std::string size = "-sampling-factor 1x1 -quality 90";
    const std::vector<uint8_t> progressive =
        fixtures::flatImage("#3050c0", 4000, 3000, dir + "/progressive.jpg", size + " -interlace JPEG");
    const std::vector<uint8_t> baseline =
        fixtures::flatImage("#3050c0", 4000, 3000, dir + "/baseline.jpg", size);
    const ImageBox news{280, 140};
    try {
        plat::decodeImageData(progressive.data(), progressive.size(), "progressive", news);
        ADD_FAILURE() << "decoded";
    } catch (const ImageError& e) {
        EXPECT_EQ(e.path(), "progressive");
        EXPECT_NE(std::string(e.what()).find("MiB of working memory allowed"), std::string::npos) << e.what();
    }
    const plat::ImageRef fitted = plat::decodeImageData(baseline.data(), baseline.size(), "baseline", news);
    EXPECT_EQ(fitted->width(), 187);
    EXPECT_EQ(fitted->height(), 140);
    EXPECT_EQ(plat::decodeImageData(progressive.data(), progressive.size(), "whole")->width(), 4000);
}
