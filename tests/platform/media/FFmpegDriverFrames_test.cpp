// Frame files of every kind the encoder driver may meet in place of the export's own
// JPEGs (every chroma layout, greyscale, CMYK, progressive, a PNG under a JPEG's name, odd
// and tiny sizes) encode into the video; a foreign file fails the run with status 1, and
// a cut-off one is either concealed by the decoder or fails the same way.
#include "platform/media/FFmpegDriver.h"

#include "audio/ConvertAudio/ConvertAudioUtils.h"
#include "tests/recording/VideoProbe.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ProgramState.h"
#include "tests/support/ffmpeg/EncoderRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int encode(const std::string& dir) {
    return encoderrun::run(
        encoderrun::exportArguments(dir + "/sound.caf", dir + "/F_%04d.jpg", "64x96", dir + "/out.mp4"));
}

TEST(FFmpegDriverFrames, EveryKindOfPictureEncodesAndABrokenOneFailsCleanly) {
    testenv::ProgramState state;
    const std::string dir = testenv::makeScratchDir("frames");
    ASSERT_EQ(videoprobe::run("sox -n -r 11025 -c 1 -b 16 " + videoprobe::quoted(dir + "/sound.wav") +
                              " synth 0.1 sine 440")
                  .status,
              0);
    ASSERT_TRUE(ConvertAudioUtils::ConvertToAAC(dir + "/sound.wav", dir + "/sound.caf"));
    const std::string frame = videoprobe::quoted(dir + "/F_0000.jpg");
    struct Case {
        const char* label;
        std::string make; // the command that writes the frame
        int status;       // -1: 0 or 1
    };
    const Case cases[] = {
        {"4:2:0, odd size",
         "convert -size 33x17 gradient:red-blue -sampling-factor 4:2:0 -quality 80 jpg:" + frame, 0},
        {"4:2:2", "convert -size 32x48 gradient:red-blue -sampling-factor 4:2:2 jpg:" + frame, 0},
        {"4:4:4", "convert -size 32x48 gradient:red-blue -sampling-factor 4:4:4 jpg:" + frame, 0},
        {"greyscale", "convert -size 9x7 gradient:white-black -colorspace Gray jpg:" + frame, 0},
        {"CMYK", "convert -size 9x7 gradient:red-blue -colorspace CMYK jpg:" + frame, 0},
        {"progressive", "convert -size 16x16 gradient:red-blue -interlace JPEG jpg:" + frame, 0},
        {"one pixel", "convert -size 1x1 xc:red jpg:" + frame, 0},
        {"a PNG", "convert -size 8x8 gradient:red-blue PNG32:" + frame, 1},
        {"cut off", "convert -size 64x96 gradient:red-blue jpg:" + frame + " && truncate -s 300 " + frame,
         -1},
        {"text", "printf 'not a picture' > " + frame, 1},
        {"empty", ": > " + frame, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir + "/out.mp4");
        ASSERT_EQ(videoprobe::run(c.make).status, 0) << c.make;
        const int status = encode(dir);
        if (c.status == -1) {
            EXPECT_TRUE(status == 0 || status == 1) << status;
        } else if (c.status == 0) {
            ASSERT_EQ(status, 0);
            const nlohmann::json video = videoprobe::stream(videoprobe::probe(dir + "/out.mp4"), "video");
            ASSERT_TRUE(video.is_object());
            EXPECT_EQ(video.value("width", 0), 64);
            EXPECT_EQ(video.value("height", 0), 96);
            EXPECT_EQ(video.value("nb_read_frames", ""), "1");
        } else {
            EXPECT_EQ(status, 1);
        }
    }
}

} // namespace
