// The MJPEG AVI writer: its bytes walked chunk by chunk, and its files read by FFmpeg.
#include "recording/MJPEG/AviWriter.h"

#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageDrawing.h"
#include "tests/recording/AviBytes.h"
#include "tests/recording/VideoProbe.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using avibytes::AviBytes;

// A JPEG of a colour ramp that moves with `n`, so frames differ.
std::vector<uint8_t> jpegFrame(int width, int height, int n) {
    plat::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.mutablePixels()[y * width + x] =
                plat::packPixel({uint8_t((x + n * 7) & 255), uint8_t(y & 255), uint8_t(n * 20 & 255), 255});
    // n shifts the red ramp by 7 per frame and sets blue to n × 20 mod 256, so consecutive JPEGs
    // differ in content and usually in length.
    return plat::encodeJpeg(image, 0.6);
}

// One second of a 440 Hz tone, 16-bit mono at 11025 Hz, as bytes.
std::vector<uint8_t> toneSecond(int second) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 11025; ++i) {
        // The phase continues from second × 11025, so consecutive seconds join without a break.
        // Each sample is pushed low byte first (little-endian).
        const auto s = int16_t(8000 * std::sin(2 * M_PI * 440 * (second * 11025 + i) / 11025.0));
        bytes.push_back(uint8_t(s));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return bytes;
}

// Mono, 16 bits, 11025 Hz: one second of sound is 22050 bytes.
const AviAudioFormat kMono{1, 16, 11025};

TEST(AviWriter, TakeOf130FramesHasTheLayoutFFmpegReads) {
    const std::string path = testenv::makeScratchDir("avi") + "/take.avi";
    // 10 frames a second, so the header below holds 100000 microseconds per frame.
    AviWriterState* avi = avi_writer_open(path.c_str(), 240, 360, "MJPG", 10, &kMono);
    ASSERT_NE(avi, nullptr);
    std::vector<size_t> frameLengths;
    for (int i = 0; i < 130; ++i) {
        // One second of sound goes before each of frames 0, 10, ... 120: 13 sound chunks to cover
        // 130 frames at 10 fps.
        if (i % 10 == 0) {
            const std::vector<uint8_t> sound = toneSecond(i / 10);
            ASSERT_EQ(avi_writer_add_audio(avi, sound.data(), int32_t(sound.size())), 0);
        }
        const std::vector<uint8_t> jpeg = jpegFrame(240, 360, i);
        frameLengths.push_back(jpeg.size());
        ASSERT_EQ(avi_writer_add_frame(avi, jpeg.data(), int32_t(jpeg.size())), 0);
    }
    ASSERT_EQ(avi_writer_close(avi), 0);

    const AviBytes f = AviBytes::read(path);
    EXPECT_EQ(f.code(0), "RIFF");
    // The RIFF size excludes its own 8-byte code and size fields.
    EXPECT_EQ(f.u32(4), f.b.size() - 8);
    EXPECT_EQ(f.code(8), "AVI ");
    EXPECT_EQ(f.code(12), "LIST");
    EXPECT_EQ(f.u32(16), 294u);
    EXPECT_EQ(f.code(20), "hdrl");
    // Main header.
    EXPECT_EQ(f.code(24), "avih");
    EXPECT_EQ(f.u32(32), 100000u); // microseconds per frame
    // 259200 equals 240 × 360 × 3, one uncompressed 24-bit frame.
    EXPECT_EQ(f.u32(36), 259200u); // maximum bytes per second
    EXPECT_EQ(f.u32(44), 0x10u);   // has an index
    EXPECT_EQ(f.u32(48), 130u);    // total frames
    EXPECT_EQ(f.u32(56), 2u);      // streams
    EXPECT_EQ(f.u32(60), 259200u); // suggested buffer size
    EXPECT_EQ(f.u32(64), 240u);
    EXPECT_EQ(f.u32(68), 360u);
    // Video stream.
    EXPECT_EQ(f.code(88), "LIST");
    EXPECT_EQ(f.u32(92), 116u);
    EXPECT_EQ(f.code(108), "vids");
    EXPECT_EQ(f.code(112), "MJPG");
    EXPECT_EQ(f.u32(128), 1u);   // scale
    EXPECT_EQ(f.u32(132), 10u);  // rate
    EXPECT_EQ(f.u32(140), 130u); // length in frames
    EXPECT_EQ(f.code(164), "strf");
    EXPECT_EQ(f.u32(172), 40u);
    EXPECT_EQ(f.u16(186), 24);
    EXPECT_EQ(f.code(188), "MJPG");
    // Sound stream.
    EXPECT_EQ(f.code(212), "LIST");
    EXPECT_EQ(f.u32(216), 94u);
    EXPECT_EQ(f.code(232), "auds");
    EXPECT_EQ(f.u32(256), 11025u);      // rate
    // 13 one-second chunks of 11025 samples make 143325, the same count FFmpeg reports below.
    EXPECT_EQ(f.u32(264), 13u * 11025); // length in samples
    EXPECT_EQ(f.u32(268), 22050u);      // suggested buffer size
    EXPECT_EQ(f.u32(272), 0xFFFFFFFFu); // quality
    EXPECT_EQ(f.u32(276), 2u);          // sample size
    EXPECT_EQ(f.code(288), "strf");
    EXPECT_EQ(f.u32(292), 18u);
    EXPECT_EQ(f.u16(296), 1); // PCM
    EXPECT_EQ(f.u16(298), 1); // channels
    EXPECT_EQ(f.u32(300), 11025u);
    // 11025 samples of 2 bytes each give 22050 bytes a second.
    EXPECT_EQ(f.u32(304), 22050u);
    EXPECT_EQ(f.u16(308), 2); // block alignment
    EXPECT_EQ(f.u16(310), 16);
    EXPECT_EQ(f.code(314), "JUNK");
    // The JUNK chunk pads the header so that the movi list starts exactly at byte 4096, where
    // AviBytes looks for it.
    EXPECT_EQ(314 + 8 + f.u32(318), 4096u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f.b[322]), 19), "JUNK IN THE CHUNK! ");

    // Sound chunk k before frame 10k; each one second, its size field the true length.
    const std::vector<AviBytes::Chunk> chunks = f.moviChunks();
    // 130 frames plus 13 sound chunks. Every 11th chunk from 0 is sound, because each sound chunk
    // precedes ten frames.
    ASSERT_EQ(chunks.size(), 143u);
    size_t frame = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(i);
        if (i % 11 == 0) {
            EXPECT_EQ(chunks[i].code, "01wb");
            EXPECT_EQ(chunks[i].size, 22050u);
        } else {
            EXPECT_EQ(chunks[i].code, "00dc");
            EXPECT_EQ(chunks[i].size, frameLengths[frame++]);
        }
    }
    const std::vector<AviBytes::Chunk> index = f.index();
    ASSERT_EQ(index.size(), chunks.size());
    // Offsets are measured from the movi code, so the first chunk, right after it, sits at 4.
    EXPECT_EQ(index[0].offset, 4u);
    for (size_t i = 0; i < index.size(); ++i) {
        EXPECT_EQ(index[i].code, chunks[i].code) << i;
        EXPECT_EQ(index[i].offset, chunks[i].offset) << i;
        EXPECT_EQ(index[i].size, chunks[i].size) << i;
    }

    // FFmpeg's own reading must agree with the byte walk on codec, size, frame rate, frame count
    // and sample count.
    const nlohmann::json probed = videoprobe::probe(path);
    const nlohmann::json video = videoprobe::stream(probed, "video");
    const nlohmann::json audio = videoprobe::stream(probed, "audio");
    ASSERT_TRUE(video.is_object()) << probed.dump();
    ASSERT_TRUE(audio.is_object()) << probed.dump();
    EXPECT_EQ(video.value("codec_name", ""), "mjpeg");
    EXPECT_EQ(video.value("width", -1), 240);
    EXPECT_EQ(video.value("height", -1), 360);
    EXPECT_EQ(video.value("avg_frame_rate", ""), "10/1");
    EXPECT_EQ(video.value("nb_read_frames", ""), "130");
    EXPECT_EQ(audio.value("codec_name", ""), "pcm_s16le");
    EXPECT_EQ(audio.value("sample_rate", ""), "11025");
    EXPECT_EQ(audio.value("channels", -1), 1);
    EXPECT_EQ(audio.value("nb_frames", ""), "143325") << "the sound stream's length in samples";
    EXPECT_NEAR(videoprobe::number(probed["format"]["duration"]), 13.0, 0.1);
    EXPECT_EQ(videoprobe::decodeErrors(path), "");
}

TEST(AviWriter, ChunksArePaddedToFourBytesAfterTheirTrueLength) {
    const std::string path = testenv::makeScratchDir("avi") + "/sound.avi";
    AviWriterState* avi = avi_writer_open(path.c_str(), 16, 16, "MJPG", 10, &kMono);
    ASSERT_NE(avi, nullptr);
    // Odd and even lengths, plus a zero-length chunk, test the padding and the size field
    // separately.
    const std::vector<uint8_t> data(1003, 0x55);
    for (int32_t length : {1001, 1000, 1002, 1003, 0})
        ASSERT_EQ(avi_writer_add_audio(avi, data.data(), length), 0);
    ASSERT_EQ(avi_writer_close(avi), 0);

    const AviBytes f = AviBytes::read(path);
    // With no frames, the main header's total and the video stream's length are both 0.
    EXPECT_EQ(f.u32(48), 0u) << "total frames of a file with only sound";
    EXPECT_EQ(f.u32(140), 0u);
    const std::vector<AviBytes::Chunk> chunks = f.moviChunks();
    const std::vector<uint32_t> sizes = {1001, 1000, 1002, 1003, 0};
    // Each offset adds 8 header bytes plus the previous size rounded up to 4: 1001, 1002 and 1003
    // each pad to 1004, while 1000 stays as it is.
    const std::vector<uint32_t> offsets = {4, 4 + 1004 + 8, 4 + 1004 + 8 + 1000 + 8, 4 + 1012 + 1008 + 1012,
                                           4 + 1012 + 1008 + 1012 + 1012};
    ASSERT_EQ(chunks.size(), sizes.size());
    const std::vector<AviBytes::Chunk> index = f.index();
    ASSERT_EQ(index.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(chunks[i].code, "01wb");
        EXPECT_EQ(chunks[i].size, sizes[i]);
        EXPECT_EQ(chunks[i].offset, offsets[i]);
        EXPECT_EQ(index[i].code, "01wb");
        EXPECT_EQ(index[i].offset, offsets[i]);
        EXPECT_EQ(index[i].size, sizes[i]);
    }
    // 1001 + 1000 + 1002 + 1003 = 4006 bytes, which at 2 bytes a sample gives 2003 samples.
    EXPECT_EQ(f.u32(264), (1001u + 1000 + 1002 + 1003) / 2) << "the sound's length counts samples";
}

TEST(AviWriter, WithoutSoundThereIsOneStreamAndTheIndexGrowsPast1024Chunks) {
    const std::string path = testenv::makeScratchDir("avi") + "/silent.avi";
    // A null audio format leaves one stream and a 192-byte hdrl, so the JUNK chunk moves up to
    // offset 212.
    AviWriterState* avi = avi_writer_open(path.c_str(), 32, 48, "MJPG", 10, nullptr);
    ASSERT_NE(avi, nullptr);
    const std::vector<uint8_t> jpeg = jpegFrame(32, 48, 1);
    // 2050 frames take the index past 1024 entries twice over, and every entry must still match
    // its chunk.
    for (int i = 0; i < 2050; ++i)
        ASSERT_EQ(avi_writer_add_frame(avi, jpeg.data(), int32_t(jpeg.size())), 0);
    ASSERT_EQ(avi_writer_close(avi), 0);

    const AviBytes f = AviBytes::read(path);
    EXPECT_EQ(f.u32(16), 192u);
    EXPECT_EQ(f.u32(56), 1u);
    EXPECT_EQ(f.code(212), "JUNK");
    EXPECT_EQ(220 + f.u32(216), 4096u);
    const std::vector<AviBytes::Chunk> chunks = f.moviChunks();
    const std::vector<AviBytes::Chunk> index = f.index();
    ASSERT_EQ(chunks.size(), 2050u);
    ASSERT_EQ(index.size(), 2050u);
    for (size_t i = 0; i < index.size(); ++i) {
        ASSERT_EQ(index[i].code, "00dc") << i;
        ASSERT_EQ(index[i].offset, chunks[i].offset) << i;
    }
    const nlohmann::json video = videoprobe::stream(videoprobe::probe(path), "video");
    ASSERT_TRUE(video.is_object());
    EXPECT_EQ(video.value("nb_read_frames", ""), "2050");
}

TEST(AviWriter, FailuresAreReported) {
    // A file that cannot be created: no state and no file.
    const std::string dir = testenv::makeScratchDir("avi");
    // The missing directory makes open fail; it must return null and must not create the
    // directory.
    EXPECT_EQ(avi_writer_open((dir + "/missing/take.avi").c_str(), 240, 360, "MJPG", 10, &kMono), nullptr);
    EXPECT_FALSE(fs::exists(dir + "/missing"));

    // A full disk: the stream refuses the bytes and the writer says so.
    const std::string path = dir + "/full.avi";
    const std::vector<uint8_t> jpeg = jpegFrame(240, 360, 0);
    {
        // The limit caps files at 64 KiB inside this block. Forty 240 × 360 JPEG frames are
        // expected to go past it, so at least one add and the close must report failure.
        videoprobe::FileSizeLimit limit(64 * 1024);
        AviWriterState* avi = avi_writer_open(path.c_str(), 240, 360, "MJPG", 10, &kMono);
        ASSERT_NE(avi, nullptr);
        int failures = 0;
        for (int i = 0; i < 40; ++i)
            failures += avi_writer_add_frame(avi, jpeg.data(), int32_t(jpeg.size())) != 0;
        EXPECT_GT(failures, 0);
        EXPECT_NE(avi_writer_close(avi), 0);
    }
}

} // namespace
