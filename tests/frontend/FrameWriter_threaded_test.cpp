// The headless run's frame writer: frames encoded on several threads come out as the
// same files a lone thread writes, and a failure is reported in frame order with its file.
#include "frontend/headless/FrameWriter.h"
#include "platform/graphics/ImageCodec.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A frame that differs from its neighbours in every row, so each encodes differently.
plat::Image frame(int index) {
    plat::Image image(64, 48);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.mutablePixels()[y * image.width() + x] =
                plat::premultipliedPixel((x + index) % 64 / 63.0, y / 47.0, index % 7 / 6.0, (x % 5) / 4.0);
    return image;
}

std::vector<char> contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string name(int index) {
    return "/frame-" + std::to_string(index) + ".png";
}

// Which frames repeat the one before them, as an unchanged screen does.
bool repeats(int index) {
    return index % 4 == 3 || index % 9 == 8;
}

TEST(FrameWriter, WritesTheFilesALoneThreadWrites) {
    const std::string dir = testenv::makeScratchDir("frames");
    const int count = 40;
    std::filesystem::create_directories(dir + "/alone");
    for (int i = 0; i < count; ++i) {
        if (repeats(i))
            std::filesystem::copy_file(dir + "/alone" + name(i - 1), dir + "/alone" + name(i));
        else
            plat::writePngFile(frame(i), dir + "/alone" + name(i));
    }
    for (unsigned workers : {1u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        const std::string out = dir + "/workers" + std::to_string(workers);
        std::filesystem::create_directories(out);
        frontend::FrameWriter writer(workers);
        for (int i = 0; i < count; ++i) {
            if (repeats(i))
                writer.repeat(out + name(i));
            else
                writer.write(frame(i), out + name(i));
        }
        writer.finish();
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(contents(out + name(i)), contents(dir + "/alone" + name(i))) << "frame " << i;
    }
}

// Frames 5 and 9 cannot be written (their folder is missing); frame 9 is small and quick,
// frame 5 large and slow, yet frame 5's failure is the one reported, naming its file.
TEST(FrameWriter, ReportsTheFirstFailureInFrameOrderWithItsFile) {
    const std::string dir = testenv::makeScratchDir("frames");
    for (unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        frontend::FrameWriter writer(workers);
        std::string message;
        try {
            for (int i = 0; i < 12; ++i) {
                const std::string folder = i == 5 || i == 9 ? dir + "/missing" : dir;
                writer.write(i == 5 ? plat::Image(1500, 1500) : frame(i), folder + name(i));
                if (i == 6) writer.repeat(dir + name(i) + ".copy");
            }
            writer.finish();
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(dir + "/missing" + name(5)), std::string::npos) << message;
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(std::filesystem::exists(dir + name(i))) << "frame " << i;
    }
}

// Repeats, like drawn frames, replace an existing file whole: a reader that opened the old
// file goes on reading the old one, not a mixture.
TEST(FrameWriter, FramesAndRepeatsReplaceOldFilesWhole) {
    const std::string dir = testenv::makeScratchDir("frames");
    const std::string old = "an old frame from an earlier run";
    for (int i = 0; i < 2; ++i) {
        std::ofstream(dir + name(i)) << old;
    }
    std::ifstream drawnReader(dir + name(0)), repeatReader(dir + name(1));
    {
        frontend::FrameWriter writer(2);
        writer.write(frame(0), dir + name(0));
        writer.repeat(dir + name(1));
        writer.finish();
    }
    for (std::ifstream* reader : {&drawnReader, &repeatReader}) {
        const std::string seen((std::istreambuf_iterator<char>(*reader)), std::istreambuf_iterator<char>());
        EXPECT_EQ(seen, old);
    }
    EXPECT_EQ(contents(dir + name(1)), contents(dir + name(0)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              2);
}

// A repeat of a frame that failed fails as well, instead of copying nothing or waiting.
TEST(FrameWriter, ARepeatOfAFailedFrameFails) {
    const std::string dir = testenv::makeScratchDir("frames");
    frontend::FrameWriter writer(2);
    writer.write(frame(0), dir + "/missing" + name(0));
    // The failure surfaces at the next call once the writer has met it: the repeat itself
    // when the first frame failed before it, otherwise the finish.
    EXPECT_THROW(
        {
            writer.repeat(dir + name(1));
            writer.finish();
        },
        std::exception);
    EXPECT_FALSE(std::filesystem::exists(dir + name(1)));
}

} // namespace
