// The in-process encoder driver: the one argument vector it takes, what it makes of it
// (checked by ffprobe), and its progress reports on the program's clock.
#include "platform/media/FFmpegDriver.h"

#include "audio/ConvertAudio/ConvertAudioUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/ImageCodec.h"
#include "tests/recording/VideoProbe.h"
#include "tests/support/ProgramState.h"
#include "tests/support/ffmpeg/EncoderRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder with the sound as AAC in CAF and `sizes.size()` numbered JPEG frames.
struct Inputs {
    // Filled in by the constructor: the scratch folder, the sound converted to CAF, the
    // printf-style frame pattern matching the written names, and the MP4 path that every run
    // writes and the tests look for.
    std::string dir;
    std::string sound;
    std::string pattern;
    std::string output;

    // `first` is the number of the first frame file, so with first = 1 the frames are F_0001.jpg,
    // F_0002.jpg and so on. `folder` is the last path component and may hold characters, such as a
    // percent sign, that must reach the driver unchanged.
    explicit Inputs(const std::vector<std::pair<int, int>>& sizes, int first = 0,
                    const std::string& folder = "in") {
        dir = testenv::makeScratchDir("driver") + "/" + folder;
        fs::create_directories(dir);
        const std::string wav = dir + "/sound.wav";
        // A tenth of a second of sound per frame: six frames make 0.6 s, the length the size test
        // later expects of the video stream.
        const double seconds = double(sizes.size()) / 10.0;
        // These checks are EXPECT rather than ASSERT, since a fatal assertion cannot end a
        // constructor. A broken input then shows up as a failed run inside the test itself.
        EXPECT_EQ(videoprobe::run("sox -n -r 11025 -c 1 -b 16 " + videoprobe::quoted(wav) + " synth " +
                                  std::to_string(seconds) + " sine 440")
                      .status,
                  0);
        sound = dir + "/sound.caf";
        EXPECT_TRUE(ConvertAudioUtils::ConvertToAAC(wav, sound));
        for (size_t i = 0; i < sizes.size(); ++i) {
            const auto [w, h] = sizes[i];
            plat::Image image(w, h);
            // Red rises with x and green with y, from 0 up to just under 255. Blue steps by 25 per
            // frame so the frames differ: frame 2 has blue 50, and past frame 10 the uint8_t
            // wraps, so frame 11 gets 275 - 256 = 19.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    image.mutablePixels()[y * w + x] =
                        plat::packPixel({uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t(i * 25), 255});
            // 32 bytes hold the slash, the prefix, any int with its sign and the suffix, with room
            // to spare.
            char name[32];
            std::snprintf(name, sizeof name, "/F_%04d.jpg", int(i) + first);
            plat::writeJpegFile(image, dir + name, 0.9);
        }
        pattern = dir + "/F_%04d.jpg";
        output = dir + "/out.mp4";
    }

    // An ordinary encoder command line, not the vector the driver accepts; the refusal test passes
    // it in to check that it is turned down.
    std::vector<std::string> arguments(const std::string& size = "320x480") const {
        return {"ffmpeg", "-i",     sound, "-r", "10", "-acodec", "copy",
                "-b",     "400000", "-s",  size, "-y", output};
    }
    // The one form the driver accepts, built by exportArguments; only the output size varies
    // between tests.
    std::vector<std::string> vector(const std::string& size = "320x480") const {
        return encoderrun::exportArguments(sound, pattern, size, output);
    }
};

using encoderrun::run;

// Each row replaces one element of the accepted vector by index, so the indices follow the element
// order that exportArguments produces. Every changed vector must fail without leaving an output
// file behind.
TEST(FFmpegDriver, RefusesEveryOtherArgumentVector) {
    testenv::ProgramState state;
    const Inputs in({{64, 96}, {64, 96}});
    struct Row {
        const char* why;
        size_t index;
        std::string value;
    };
    const std::vector<Row> rows = {
        {"program name", 0, "avconv"},
        {"second input's format", 4, "mjpeg"},
        {"input and output rates differ", 10, "25"},
        {"audio re-encoded", 12, "aac"},
        {"bit rate not a number", 14, "4e5"},
        {"negative bit rate", 14, "-400000"},
        {"size without height", 16, "320x"},
        {"odd size", 16, "321x480"},
        {"size with a sign", 16, "+320x480"},
        {"no overwrite", 17, "-n"},
        {"two numbers in the pattern", 8, in.dir + "/F_%04d_%d.jpg"},
        {"no number in the pattern", 8, in.dir + "/F_0000.jpg"},
        {"other conversion in the pattern", 8, in.dir + "/F_%s.jpg"},
        {"missing sound", 2, in.dir + "/none.caf"},
        {"no frames", 8, in.dir + "/G_%04d.jpg"},
        {"sound that is no sound", 2, in.dir + "/F_0000.jpg"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A fresh copy for each row, so each refused vector differs from the accepted one in
        // exactly one element.
        std::vector<std::string> args = in.vector();
        args[row.index] = row.value;
        EXPECT_NE(run(args), 0);
        EXPECT_FALSE(fs::exists(in.output));
    }
    std::vector<std::string> longer = in.vector();
    // Inserted before the last element, the output path, so the vector is one element longer but
    // otherwise the accepted one.
    longer.insert(longer.end() - 1, "-an");
    EXPECT_NE(run(longer), 0);
    EXPECT_NE(run(in.arguments()), 0);
    // No vector at all: a count of zero and null arrays.
    EXPECT_NE(main_ffmpeg(0, nullptr, nullptr), 0);
    // The vector it takes still works after all that.
    EXPECT_EQ(run(in.vector()), 0);
    EXPECT_TRUE(fs::exists(in.output));
}

// Frames of four different sizes, numbered from 1, in a folder whose name holds a percent sign.
// Each frame must be scaled to the single output size, and the sign in the folder must not be read
// as a conversion in the pattern.
TEST(FFmpegDriver, FramesOfAnySizeFromAFolderWithAPercentSign) {
    testenv::ProgramState state;
    const Inputs in({{320, 480}, {640, 960}, {200, 300}, {320, 480}, {48, 64}, {320, 480}}, 1, "100%25 done");
    ASSERT_EQ(run(in.vector("160x240")), 0);
    const nlohmann::json probed = videoprobe::probe(in.output);
    const nlohmann::json v = videoprobe::stream(probed, "video");
    const nlohmann::json a = videoprobe::stream(probed, "audio");
    ASSERT_TRUE(v.is_object() && a.is_object()) << probed.dump();
    EXPECT_EQ(v.value("codec_name", ""), "mpeg4");
    EXPECT_EQ(v.value("pix_fmt", ""), "yuv420p");
    EXPECT_EQ(v.value("width", 0), 160);
    EXPECT_EQ(v.value("height", 0), 240);
    EXPECT_EQ(v.value("nb_read_frames", ""), "6");
    EXPECT_NEAR(videoprobe::number(v["duration"]), 0.6, 0.01);
    EXPECT_EQ(a.value("codec_name", ""), "aac");
    // An empty report means the whole file decoded without complaint.
    EXPECT_EQ(videoprobe::decodeErrors(in.output), "");
}

// A clock that moves 0.125 s every time it is read.
struct SteppingClock : plat::Clock {
    // `t` is mutable so that the const now() can advance it. Each reading adds 0.125 before
    // returning, so the first reading is 0.125 and the fourth is 0.5.
    mutable double t = 0;
    double now() const override { return t += 0.125; }
};

// Reports go into a global because record keeps no state of its own; the test clears it before
// each run.
std::vector<int> gReports;
void record(int frames) {
    gReports.push_back(frames);
}

TEST(FFmpegDriver, ReportsEncodedFramesAtMostEveryHalfSecondAndAtTheEnd) {
    testenv::ProgramState state;
    const Inputs in(std::vector<std::pair<int, int>>(30, {64, 96}));
    SteppingClock clock;
    // Kept so it can be put back, since the stepping clock is a local. It is reinstalled before
    // the ASSERT below, which could otherwise return with the test's clock still installed.
    plat::Clock& virtualClock = plat::currentClock();
    plat::installClock(&clock);
    gReports.clear();
    const int status = run(in.vector("64x96"), record);
    plat::installClock(&virtualClock);
    ASSERT_EQ(status, 0);
    // The first frame starts the count; every fourth reading is half a second later.
    EXPECT_EQ(gReports, (std::vector<int>{5, 9, 13, 17, 21, 25, 29, 30}));
    // The function is forgotten with the run.
    gReports.clear();
    // A run given no report function: the list staying empty shows that the previous run's
    // function was not kept.
    ASSERT_EQ(run(in.vector("64x96")), 0);
    EXPECT_TRUE(gReports.empty());
}

} // namespace
