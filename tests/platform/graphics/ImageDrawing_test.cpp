#include "platform/graphics/ImageDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

using plat::Image;
using plat::InterpolationQuality;
using plat::packPixel;
using plat::PixelRect;
using plat::Rgba;

namespace {

const uint32_t kBlue = packPixel({0, 0, 255, 255});
const uint32_t kRed = packPixel({255, 0, 0, 255});
const uint32_t kHalfRed = packPixel({128, 0, 0, 128}); // premultiplied

Image filled(int width, int height, uint32_t pixel) {
    Image image(width, height);
    std::fill(image.mutablePixels(), image.mutablePixels() + width * height, pixel);
    return image;
}

// One row of opaque greys.
Image greyRow(const std::vector<uint8_t>& levels) {
    Image image(int(levels.size()), 1);
    for (size_t i = 0; i < levels.size(); ++i)
        image.mutablePixels()[i] = packPixel({levels[i], levels[i], levels[i], 255});
    return image;
}

std::vector<int> redChannel(const Image& image) {
    std::vector<int> values;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            values.push_back(image.rgba(x, y).r);
    return values;
}

} // namespace

TEST(PremultipliedPixel, ScalesColourByAlphaAndClampsComponents) {
    EXPECT_EQ(plat::unpackPixel(plat::premultipliedPixel(1.0, 0.5, 0.0, 0.5)), (Rgba{128, 64, 0, 128}));
    EXPECT_EQ(plat::unpackPixel(plat::premultipliedPixel(2.0, -1.0, 1.0, 1.0)), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(plat::premultipliedPixel(1.0, 1.0, 1.0, NAN), 0u);
    // The bytes lie R, G, B, A in memory whatever the byte order.
    const uint32_t pixel = packPixel({1, 2, 3, 4});
    EXPECT_EQ(0, std::memcmp(&pixel, "\x01\x02\x03\x04", 4));
}

struct BlendCase {
    const char* name;
    uint32_t destination;
    uint32_t source;
    double opacity;
    Rgba expected;
};

TEST(DrawImage, BlendsSourceOverDestinationWithOpacity) {
    const BlendCase cases[] = {
        {"opaque source replaces", kBlue, kRed, 1.0, {255, 0, 0, 255}},
        {"half-alpha source mixes", kBlue, kHalfRed, 1.0, {128, 0, 127, 255}},
        {"half opacity acts like half alpha", kBlue, kRed, 0.5, {128, 0, 127, 255}},
        {"alpha and opacity multiply", kBlue, kHalfRed, 0.5, {64, 0, 191, 255}},
        {"over transparent keeps the source", 0, kHalfRed, 1.0, {128, 0, 0, 128}},
        {"translucent over translucent", kHalfRed, packPixel({0, 0, 128, 128}), 1.0, {64, 0, 128, 192}},
        {"zero opacity draws nothing", kBlue, kRed, 0.0, {0, 0, 255, 255}},
        {"transparent source draws nothing", kBlue, 0, 1.0, {0, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        Image target = filled(1, 1, c.destination);
        plat::drawImage(target, filled(1, 1, c.source), 0, 0, c.opacity);
        EXPECT_EQ(target.rgba(0, 0), c.expected) << c.name;
    }
}

// Within 1.5: opacity and blending each round once.
TEST(DrawImage, MatchesExactArithmeticWithinRounding) {
    std::mt19937 rng(7);
    auto premultipliedRandom = [&] {
        const int a = int(rng() % 256);
        auto channel = [&] { return uint8_t(a == 0 ? 0 : rng() % (a + 1)); };
        return Rgba{channel(), channel(), channel(), uint8_t(a)};
    };
    for (int i = 0; i < 20000; ++i) {
        const Rgba source = premultipliedRandom(), destination = premultipliedRandom();
        const int opacity255 = int(rng() % 256);
        Image target = filled(1, 1, packPixel(destination));
        plat::drawImage(target, filled(1, 1, packPixel(source)), 0, 0, opacity255 / 255.0);
        const double o = opacity255 / 255.0, keep = 1.0 - source.a * o / 255.0;
        const Rgba got = target.rgba(0, 0);
        const double expected[] = {source.r * o + destination.r * keep, source.g * o + destination.g * keep,
                                   source.b * o + destination.b * keep, source.a * o + destination.a * keep};
        const int actual[] = {got.r, got.g, got.b, got.a};
        for (int ch = 0; ch < 4; ++ch)
            ASSERT_NEAR(actual[ch], expected[ch], 1.5) << "channel " << ch;
        ASSERT_LE(got.r, got.a);
    }
}

TEST(DrawImage, PlacesTheImageAndCutsItAtTheEdgesAndTheClip) {
    Image source(2, 2);
    for (int i = 0; i < 4; ++i)
        source.mutablePixels()[i] = packPixel({uint8_t(10 * (i + 1)), 0, 0, 255});

    Image target(4, 4);
    plat::drawImage(target, source, -1, -1);
    plat::drawImage(target, source, 3, 3);
    plat::drawImage(target, source, 1, 1, 1.0, PixelRect{2, 1, 5, 1}); // only (2, 1) is inside the clip
    EXPECT_EQ(redChannel(target), (std::vector<int>{40, 0, 0, 0,       //
                                                    0, 0, 20, 0,       //
                                                    0, 0, 0, 0,        //
                                                    0, 0, 0, 10}));
}

TEST(FillRect, BlendsTheColourInsideTheRectClipAndImage) {
    Image target = filled(4, 2, kBlue);
    plat::fillRect(target, {-5, 0, 7, 1}, kRed);                           // opaque, cut at the left edge
    plat::fillRect(target, {0, 1, 4, 1}, kHalfRed, PixelRect{1, 0, 2, 2}); // translucent, clipped
    EXPECT_EQ(target.rgba(1, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(target.rgba(2, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(target.rgba(0, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(target.rgba(1, 1), (Rgba{128, 0, 127, 255}));
    EXPECT_EQ(target.rgba(2, 1), (Rgba{128, 0, 127, 255}));
    EXPECT_EQ(target.rgba(3, 1), (Rgba{0, 0, 255, 255}));
}

TEST(Crop, KeepsThePartInsideTheImage) {
    Image source(4, 3);
    for (int i = 0; i < 12; ++i)
        source.mutablePixels()[i] = packPixel({uint8_t(i), 0, 0, 255});
    struct Case {
        PixelRect rect;
        int width, height;
        std::vector<int> reds;
    } cases[] = {
        {{1, 1, 2, 2}, 2, 2, {5, 6, 9, 10}},
        {{2, -1, 5, 2}, 2, 1, {2, 3}},
        {{4, 0, 2, 2}, 0, 0, {}},
    };
    for (const auto& c : cases) {
        Image part = plat::crop(source, c.rect);
        EXPECT_EQ(part.width(), c.width);
        EXPECT_EQ(part.height(), c.height);
        EXPECT_EQ(redChannel(part), c.reds);
    }
}

TEST(Scale, SamplesNearestOrBilinearByQuality) {
    const std::vector<int> nearestUp{0, 0, 255, 255}, smoothUp{0, 64, 191, 255};
    const std::vector<int> nearestDown{85, 255}, smoothDown{43, 213};
    struct Case {
        InterpolationQuality quality;
        const std::vector<int>& up;
        const std::vector<int>& down;
    } cases[] = {
        {InterpolationQuality::None, nearestUp, nearestDown},
        {InterpolationQuality::Low, nearestUp, nearestDown},
        {InterpolationQuality::Medium, smoothUp, smoothDown},
        {InterpolationQuality::High, smoothUp, smoothDown},
        {InterpolationQuality::Default, smoothUp, smoothDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.quality));
        EXPECT_EQ(redChannel(plat::scale(greyRow({0, 255}), 4, 1, c.quality)), c.up);
        EXPECT_EQ(redChannel(plat::scale(greyRow({0, 85, 170, 255}), 2, 1, c.quality)), c.down);
    }
}

TEST(Scale, InterpolatesInBothDirectionsAndKeepsPremultipliedColour) {
    // Opaque red in the top-left corner, transparent elsewhere: every sample stays pure red.
    Image source(2, 2);
    source.mutablePixels()[0] = kRed;
    Image big = plat::scale(source, 4, 4, InterpolationQuality::Medium);
    EXPECT_EQ(big.rgba(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(big.rgba(1, 1), (Rgba{143, 0, 0, 143})); // 0.75 x 0.75 of the corner
    EXPECT_EQ(big.rgba(3, 3), (Rgba{0, 0, 0, 0}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(big.rgba(x, y).r, big.rgba(x, y).a);
}

TEST(Scale, DrawsIntoARectWithOpacityAndRefusesNegativeSizes) {
    Image target = filled(6, 1, kBlue);
    plat::drawImage(target, greyRow({255}), {2, 0, 3, 1}, 0.5, InterpolationQuality::High);
    EXPECT_EQ(redChannel(target), (std::vector<int>{0, 0, 128, 128, 128, 0}));
    EXPECT_TRUE(plat::scale(greyRow({1, 2}), 0, 3, InterpolationQuality::High).isEmpty());
    EXPECT_THROW(plat::scale(greyRow({1, 2}), -1, 3, InterpolationQuality::High), std::invalid_argument);
}
