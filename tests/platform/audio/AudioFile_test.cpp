// Sound files read through AudioFile, checked against what sox decodes from them.
#include "platform/audio/AudioFile.h"
#include "tests/platform/audio/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using plat::AudioFile;
using plat::CAStreamBasicDescription;

namespace {

struct FileCase {
    const char* name;
    const char* soxFormat; // sox output options
    const char* extension;
    double rate;
    uint32_t channels;
};

TEST(AudioFileTest, ReadsWhatSoxDecodesInAnyFormatAsSixteenBitFrames) {
    const std::string dir = testenv::makeScratchDir("files");
    const FileCase cases[] = {
        {"11025 Hz mono 16-bit WAV", "-r 11025 -c 1 -b 16", ".wav", 11025, 1},
        {"44.1 kHz stereo 16-bit WAV", "-r 44100 -c 2 -b 16", ".wav", 44100, 2},
        {"22050 Hz mono 24-bit WAV", "-r 22050 -c 1 -b 24", ".wav", 22050, 1},
        {"11025 Hz mono FLAC", "-r 11025 -c 1 -b 16", ".flac", 11025, 1},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/sound" + std::to_string(&c - cases) + c.extension;
        audiotest::run("sox -n " + std::string(c.soxFormat) + " " + path +
                       " synth 0.5 sine 300-900 vol 0.7 fade 0.05 0.5 0.05");
        audiotest::run("sox " + path + " -t raw -e signed -b 16 " + path + ".raw");
        const std::vector<int16_t> expected = audiotest::readRaw(path + ".raw");

        std::unique_ptr<AudioFile> file;
        ASSERT_EQ(AudioFile::openForReading(path, file), 0);
        CAStreamBasicDescription format;
        ASSERT_EQ(file->getDataFormat(format), 0);
        EXPECT_EQ(format, CAStreamBasicDescription::linearPCM16(c.rate, c.channels));
        int64_t packets = 0;
        ASSERT_EQ(file->getPacketCount(packets), 0);
        EXPECT_EQ(static_cast<size_t>(packets) * c.channels, expected.size());

        // Read in odd-sized pieces, as a player reading its buffers would.
        std::vector<int16_t> read;
        std::vector<int16_t> piece(1000 * c.channels);
        for (int64_t at = 0;;) {
            uint32_t count = 1000, bytes = 0;
            ASSERT_EQ(file->readPackets(at, count, piece.data(), &bytes), 0);
            EXPECT_EQ(bytes, count * 2 * c.channels);
            if (count == 0) break;
            read.insert(read.end(), piece.begin(), piece.begin() + count * c.channels);
            at += count;
        }
        // 24-bit samples may round differently from sox's by one step.
        ASSERT_EQ(read.size(), expected.size());
        for (size_t i = 0; i < read.size(); ++i)
            ASSERT_NEAR(read[i], expected[i], 1) << "sample " << i;
    }
}

TEST(AudioFileTest, RefusesBadReadsAndReadsNothingOnceClosed) {
    const std::string dir = testenv::makeScratchDir("files");
    const std::string path = audiotest::makeWav(dir, "short", {1, 2, 3, 4, 5});
    std::unique_ptr<AudioFile> file;
    ASSERT_EQ(AudioFile::openForReading(path, file), 0);
    int16_t out[8] = {};
    uint32_t count = 8;
    EXPECT_EQ(file->readPackets(3, count, out), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(out[0], 4);
    count = 8;
    EXPECT_EQ(file->readPackets(99, count, out), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(file->readPackets(-1, count, out), plat::kAudioParamError);
    EXPECT_EQ(file->close(), 0);
    EXPECT_EQ(file->readPackets(0, count, out), plat::kAudioFileNotOpenError);

    std::string reason;
    EXPECT_EQ(AudioFile::openForReading(dir + "/missing.wav", file, &reason), plat::kAudioFileNotFoundError);
    EXPECT_FALSE(file);
    EXPECT_FALSE(reason.empty());
}

} // namespace
