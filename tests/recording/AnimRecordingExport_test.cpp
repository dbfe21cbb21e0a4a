// The take's video export, checked by FFmpeg's own tools: a recorded take becomes an MP4 or
// an MJPEG AVI that ffprobe describes as asked and ffmpeg decodes without error.
#include "recording/AnimRecording.h"

#include "audio/ConvertAudio/ConvertAudioUtils.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageDrawing.h"
#include "tests/recording/AviBytes.h"
#include "tests/recording/ExportTakeFixture.h"
#include "tests/recording/VideoProbe.h"
#include "tests/support/Correlation.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FlushTrace.h"
#include "tests/support/ProgramState.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/ffmpeg/FFmpegCalls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using avibytes::AviBytes;

namespace {

using exportfixture::background;
using exportfixture::ExportTake;
using exportfixture::Progress;
using exportfixture::readAll;

// Peak signal-to-noise ratio of the luma of two images of one size, in dB. A full-range
// picture shown as video range (or the reverse) stays well below 30 dB on the grey bands.
double lumaPsnr(const plat::Image& a, const plat::Image& b) {
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    auto luma = [](plat::Rgba p) { return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b; };
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const double d = luma(a.rgba(x, y)) - luma(b.rgba(x, y));
            sum += d * d;
        }
    const double mse = sum / (double(a.width()) * a.height());
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

// The quantisation tables of a JPEG file's bytes, which follow from the quality it was
// compressed at.
std::vector<uint8_t> quantisationTables(const std::vector<uint8_t>& jpeg) {
    std::vector<uint8_t> tables;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xDB && at + 2 + length <= jpeg.size())
            tables.insert(tables.end(), jpeg.begin() + long(at + 4), jpeg.begin() + long(at + 2 + length));
        at += 2 + length;
    }
    EXPECT_FALSE(tables.empty()) << "no quantisation table";
    return tables;
}

std::vector<uint8_t> tablesOfQuality(double quality) {
    return quantisationTables(plat::encodeJpeg(background(64, 64, 0), quality));
}

// The values that differ by device and kind, where they leave the export: the encoder's
// argument vector, the AVI file's headers, the video's size as FFmpeg reads it and the
// compression of a frame with a character on it.
TEST(VideoExport, EachDeviceAndKindGetsItsSizeBitRateAndJpegQuality) {
    struct Row {
        const char* name;
        bool tablet, mp4;
        int width, height;
        std::string bitRate; // MP4 only
        double quality;
    };
    const Row rows[] = {
        {"phone MP4", false, true, 320, 480, "400000", 0.9},
        {"tablet MP4", true, true, 480, 640, "800000", 0.9},
        {"phone AVI", false, false, 240, 360, "", 0.6},
        {"tablet AVI", true, false, 270, 360, "", 0.6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExportTake t(row.mp4);
        plat::Device::setTablet(row.tablet);
        t.record(1.0); // the character from frame 2 on
        ffmpegcalls::forget();
        t.take().writeFilesForVideoEncoding(nullptr);
        ASSERT_TRUE(t.take().isVideoProcessed);
        const std::string video = t.take().videoRecordingPath();
        const std::string ar = t.main.documents() + "/AR/";
        const std::string size = std::to_string(row.width) + "x" + std::to_string(row.height);

        std::vector<uint8_t> layeredFrame;
        if (row.mp4) {
            const std::vector<std::string> expected = {"ffmpeg",
                                                       "-i",
                                                       ar + "AR_Audio.caf",
                                                       "-f",
                                                       "image2",
                                                       "-r",
                                                       "10",
                                                       "-i",
                                                       ar + "AR_%04d.jpg",
                                                       "-r",
                                                       "10",
                                                       "-acodec",
                                                       "copy",
                                                       "-b",
                                                       row.bitRate,
                                                       "-s",
                                                       size,
                                                       "-y",
                                                       ar + "AR_Video.mp4"};
            EXPECT_EQ(ffmpegcalls::runs(), std::vector<std::vector<std::string>>{expected});
            layeredFrame = readAll(ar + "AR_0007.jpg"); // the merged frame the encoder read
        } else {
            EXPECT_TRUE(ffmpegcalls::runs().empty()) << "an AVI is written without the encoder";
            const AviBytes f = AviBytes::read(video);
            const uint32_t w = uint32_t(row.width), h = uint32_t(row.height);
            EXPECT_EQ(f.u32(32), 100000u) << "microseconds per frame";
            EXPECT_EQ(f.u32(36), w * h * 3) << "maximum bytes per second";
            EXPECT_EQ(f.u32(60), w * h * 3) << "suggested buffer size";
            EXPECT_EQ(f.u32(64), w) << "main header's width";
            EXPECT_EQ(f.u32(68), h) << "main header's height";
            EXPECT_EQ(f.u32(176), w) << "bitmap header's width";
            EXPECT_EQ(f.u32(180), h) << "bitmap header's height";
            EXPECT_EQ(f.u32(192), w * h * 3) << "bitmap header's image size";
            std::vector<AviBytes::Chunk> frames;
            for (const AviBytes::Chunk& chunk : f.moviChunks())
                if (chunk.code == "00dc") frames.push_back(chunk);
            ASSERT_EQ(frames.size(), t.take().imagePaths().size());
            layeredFrame = f.data(frames[7]);
            EXPECT_EQ(quantisationTables(f.data(frames[0])), tablesOfQuality(row.quality)) << "a plain frame";
        }
        EXPECT_EQ(quantisationTables(layeredFrame), tablesOfQuality(row.quality))
            << "a frame with a character";
        const nlohmann::json v = videoprobe::stream(videoprobe::probe(video), "video");
        ASSERT_TRUE(v.is_object());
        EXPECT_EQ(v.value("width", 0), row.width);
        EXPECT_EQ(v.value("height", 0), row.height);
    }
}

// A take exported, then a new take recorded as the main screen records one after the
// sharing screen closed: the new take's export makes a new video.
TEST(VideoExport, ATakeRecordedAfterAnExportedOneIsExportedAfresh) {
    for (const bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4 ? "MP4" : "AVI");
        ExportTake t(mp4);
        t.record(1.0);
        t.take().writeFilesForVideoEncoding(nullptr);
        ASSERT_TRUE(t.take().isVideoProcessed);
        const std::string video = t.take().videoRecordingPath();
        const std::vector<uint8_t> first = readAll(video);
        ASSERT_FALSE(first.empty());
        const size_t firstFrames = t.take().imagePaths().size();

        AnimRecording::deleteFilesForVideoEncoding();
        t.take().reInitForNewRecording();
        t.record(2.0);
        EXPECT_FALSE(t.take().isVideoProcessed) << "the new take is not exported yet";
        t.take().writeFilesForVideoEncoding(nullptr);
        ASSERT_TRUE(fs::exists(video)) << "no video of the second take";
        EXPECT_TRUE(t.take().isVideoProcessed);
        EXPECT_NE(readAll(video), first);
        const nlohmann::json v = videoprobe::stream(videoprobe::probe(video), "video");
        ASSERT_TRUE(v.is_object());
        ASSERT_NE(t.take().imagePaths().size(), firstFrames);
        EXPECT_EQ(v.value("nb_read_frames", ""), std::to_string(t.take().imagePaths().size()))
            << "the second take's frames";
    }
}

TEST(VideoExport, RecordedTakeBecomesAnMP4ThatFFmpegReads) {
    ExportTake t;
    t.record(2.9); // 29 tenths: 40 frames, four seconds of sound
    ASSERT_TRUE(t.take().isFFmpegVideo());
    const size_t frames = t.take().imagePaths().size();
    ASSERT_EQ(frames, 40u);
    Progress progress;
    t.take().writeFilesForVideoEncoding(&progress);

    const std::string video = t.take().videoRecordingPath();
    EXPECT_EQ(video, t.main.documents() + "/AR/AR_Video.mp4");
    ASSERT_TRUE(fs::exists(video));
    EXPECT_TRUE(t.take().isVideoProcessed);
    EXPECT_EQ(t.take().processedVideoPath, video);
    EXPECT_TRUE(fs::is_symlink(t.main.documents() + "/AR/AR_0000.jpg"));
    EXPECT_TRUE(fs::read_symlink(t.main.documents() + "/AR/AR_0000.jpg").is_absolute());

    const nlohmann::json probed = videoprobe::probe(video);
    const nlohmann::json v = videoprobe::stream(probed, "video");
    const nlohmann::json a = videoprobe::stream(probed, "audio");
    ASSERT_TRUE(v.is_object() && a.is_object()) << probed.dump();
    EXPECT_EQ(v.value("codec_name", ""), "mpeg4");
    EXPECT_EQ(v.value("pix_fmt", ""), "yuv420p");
    EXPECT_EQ(v.value("width", 0), 320);
    EXPECT_EQ(v.value("height", 0), 480);
    EXPECT_EQ(v.value("avg_frame_rate", ""), "10/1");
    EXPECT_EQ(v.value("nb_read_frames", ""), std::to_string(frames));
    EXPECT_EQ(a.value("codec_name", ""), "aac");
    EXPECT_EQ(a.value("sample_rate", ""), "11025");
    EXPECT_EQ(a.value("channels", 0), 1);
    const double seconds = frames / 10.0;
    EXPECT_NEAR(videoprobe::number(v["duration"]), seconds, 0.1);
    // The encoder's priming is skipped by the file's edit list; the sound ends on a whole packet.
    EXPECT_NEAR(videoprobe::number(a["duration"]), seconds, 0.1);
    EXPECT_EQ(videoprobe::decodeErrors(video), "");

    // A frame with the character: the video shows the merged image the export made.
    const std::string merged = t.main.documents() + "/VideoFrame007.jpg";
    ASSERT_TRUE(fs::exists(merged));
    const std::string decoded = t.main.documents() + "/decoded.png";
    ASSERT_EQ(videoprobe::run("ffmpeg -nostdin -v error -i " + videoprobe::quoted(video) +
                              " -vf 'select=eq(n\\,7)' -frames:v 1 -y " + videoprobe::quoted(decoded))
                  .status,
              0);
    EXPECT_GT(lumaPsnr(*plat::decodeImageFile(merged), *plat::decodeImageFile(decoded)), 30.0);

    EXPECT_FALSE(progress.values.empty());
    EXPECT_EQ(progress.values.front(), 0.0f);
    EXPECT_EQ(progress.values.back(), 1.0f);
}

// The 16-bit samples of a file without its header: a WAV file of ours (44 bytes of
// header) or raw samples.
std::vector<int16_t> samplesOf(const std::string& path, size_t header) {
    const std::vector<uint8_t> bytes = readAll(path);
    std::vector<int16_t> samples(bytes.size() > header ? (bytes.size() - header) / 2 : 0);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[header + 2 * i] | (bytes[header + 2 * i + 1] << 8));
    return samples;
}

struct Match {
    long lag = 0;       // samples by which `heard` is late
    double score = 0.0; // normalised correlation at that lag
};

// Where `heard` best matches `said`, within `maxLag` samples either way.
Match bestMatch(const std::vector<int16_t>& said, const std::vector<int16_t>& heard, long maxLag) {
    const long n = long(std::min(said.size(), heard.size())) - maxLag;
    Match best{0, -2.0};
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        // The same samples of `said` at every lag: those `maxLag` in from either end.
        const double score = testenv::normalisedCorrelation(said, maxLag, heard, maxLag + lag, n - maxLag);
        if (score > best.score) best = {lag, score};
    }
    return best;
}

TEST(VideoExport, TheSoundOfEitherKindStartsWithItsFirstPicture) {
    for (bool mp4 : {true, false}) {
        SCOPED_TRACE(mp4 ? "mp4" : "avi");
        ExportTake t(mp4);
        t.start();
        t.base(0.0, t.backgroundPath);
        // A rising sweep after a short silence: it matches itself at one lag only.
        std::vector<int16_t> sweep(size_t(2.5 * 11025));
        for (size_t i = size_t(0.3 * 11025); i < sweep.size(); ++i) {
            const double s = double(i) / 11025.0 - 0.3;
            sweep[i] = int16_t(8000 * std::sin(2 * M_PI * (150 * s + 400 * s * s)));
        }
        t.take().addAudio(sweep.data(), int32_t(sweep.size()));
        t.layer(0.5, 1, t.characterPath, {10, 10});
        t.stopAt(2.4);
        t.take().writeFilesForVideoEncoding(nullptr);
        const std::string video = t.take().videoRecordingPath();
        ASSERT_TRUE(fs::exists(video));

        const nlohmann::json probed = videoprobe::probe(video);
        const nlohmann::json v = videoprobe::stream(probed, "video");
        const nlohmann::json a = videoprobe::stream(probed, "audio");
        ASSERT_TRUE(v.is_object() && a.is_object()) << probed.dump();
        EXPECT_NEAR(videoprobe::number(v["start_time"]), 0.0, 1e-3) << "the pictures start at 0";
        EXPECT_NEAR(videoprobe::number(a["start_time"]), 0.0, 1e-3) << "and so does the sound";

        const std::string decoded = t.main.documents() + "/decoded.raw";
        ASSERT_EQ(videoprobe::run("ffmpeg -nostdin -v error -i " + videoprobe::quoted(video) +
                                  " -vn -ac 1 -ar 11025 -f s16le -y " + videoprobe::quoted(decoded))
                      .status,
                  0);
        const std::vector<int16_t> said =
            mp4 ? samplesOf(AnimRecording::documentsPathAR("AR_Audio.wav"), 44)
                : std::vector<int16_t>(t.take().audioBuffer(),
                                       t.take().audioBuffer() + t.take().currentAudioFrame());
        ASSERT_GT(said.size(), size_t(2 * 11025));
        const Match match = bestMatch(said, samplesOf(decoded, 0), 2048);
        EXPECT_LE(std::abs(match.lag), 3) << "the decoded sound is " << match.lag << " samples late";
        EXPECT_GT(match.score, 0.8);
    }
}

TEST(VideoExport, SizeFollowsTheDeviceAndTheDriverRunsAgainInTheSameProcess) {
    struct Row {
        bool tablet;
        int width, height;
    };
    for (const Row& row : {Row{false, 320, 480}, Row{true, 480, 640}, Row{false, 320, 480}}) {
        SCOPED_TRACE(row.width);
        ExportTake t;
        plat::Device::setTablet(row.tablet);
        t.record(0.3);
        t.take().writeFilesForVideoEncoding(nullptr);
        const nlohmann::json v =
            videoprobe::stream(videoprobe::probe(t.take().videoRecordingPath()), "video");
        ASSERT_TRUE(v.is_object());
        EXPECT_EQ(v.value("width", 0), row.width);
        EXPECT_EQ(v.value("height", 0), row.height);
        EXPECT_EQ(v.value("nb_read_frames", ""), "10");
    }
}

TEST(VideoExport, ProgressOf200FramesMapsPreparationAndEncoding) {
    ExportTake t;
    t.record(19.0);
    ASSERT_EQ(t.take().imagePaths().size(), 200u);
    Progress progress;
    t.take().writeFilesForVideoEncoding(&progress);
    ASSERT_TRUE(t.take().isVideoProcessed);
    // Preparation reports every tenth frame over 0 to 0.5; the encoder's reports follow
    // (on the virtual clock, which stands still meanwhile, only its last one).
    ASSERT_GE(progress.values.size(), 21u);
    for (size_t k = 0; k < 20; ++k)
        EXPECT_FLOAT_EQ(progress.values[k], k * 10 / 400.0f) << k;
    EXPECT_FLOAT_EQ(progress.values[10], 0.25f);
    for (size_t k = 20; k < progress.values.size(); ++k) {
        EXPECT_GE(progress.values[k], 0.5f);
        EXPECT_LE(progress.values[k], 1.0f);
        EXPECT_GE(progress.values[k], progress.values[k - 1]);
    }
    EXPECT_EQ(progress.values.back(), 1.0f);

    // Encoder reports past the list's end never go above 1.
    progress.values.clear();
    t.take().setProgressBarBase(0.5f);
    t.take().setProgressBarCurrentFactor(0.5f);
    t.take().setDelegate(&progress);
    for (int frames : {0, 100, 200, 260})
        updateEncodingProgress(frames);
    EXPECT_EQ(progress.values, (std::vector<float>{0.5f, 0.75f, 1.0f, 1.0f}));
}

TEST(VideoExport, AviOfA130FrameTakeHoldsOneSecondOfSoundBeforeEveryTenFrames) {
    ExportTake t(false);
    t.record(12.34);
    ASSERT_FALSE(t.take().isFFmpegVideo());
    ASSERT_EQ(t.take().imagePaths().size(), 130u);
    Progress progress;
    t.take().writeFilesForVideoEncoding(&progress);
    const std::string video = t.take().videoRecordingPath();
    EXPECT_EQ(video, t.main.documents() + "/AR/AR_Video.avi");
    ASSERT_TRUE(t.take().isVideoProcessed);

    const AviBytes f = AviBytes::read(video);
    EXPECT_EQ(f.u32(4), f.b.size() - 8);
    EXPECT_EQ(f.u32(48), 130u);
    const std::vector<AviBytes::Chunk> chunks = f.moviChunks();
    ASSERT_EQ(chunks.size(), 143u);
    for (size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].code, i % 11 == 0 ? "01wb" : "00dc") << i;
        if (i % 11 == 0) {
            EXPECT_EQ(chunks[i].size, 22050u) << i;
        }
    }
    const std::vector<AviBytes::Chunk> index = f.index();
    ASSERT_EQ(index.size(), chunks.size());
    for (size_t i = 0; i < index.size(); ++i)
        EXPECT_EQ(index[i].offset, chunks[i].offset) << i;

    const nlohmann::json probed = videoprobe::probe(video);
    const nlohmann::json v = videoprobe::stream(probed, "video");
    const nlohmann::json a = videoprobe::stream(probed, "audio");
    ASSERT_TRUE(v.is_object() && a.is_object()) << probed.dump();
    EXPECT_EQ(v.value("codec_name", ""), "mjpeg");
    EXPECT_EQ(v.value("width", 0), 240);
    EXPECT_EQ(v.value("height", 0), 360);
    EXPECT_EQ(v.value("nb_read_frames", ""), "130");
    EXPECT_EQ(a.value("codec_name", ""), "pcm_s16le");
    EXPECT_EQ(a.value("nb_frames", ""), "143325");
    EXPECT_EQ(videoprobe::decodeErrors(video), "");

    ASSERT_EQ(progress.values.size(), 13u);
    for (size_t k = 0; k < 13; ++k)
        EXPECT_FLOAT_EQ(progress.values[k], k / 13.0f) << k;

    // Exported once: a second call leaves the file as it is and reports nothing.
    const auto written = fs::last_write_time(video);
    progress.values.clear();
    t.take().writeFilesForVideoEncoding(&progress);
    EXPECT_TRUE(fs::exists(video));
    EXPECT_EQ(fs::last_write_time(video), written);
    EXPECT_TRUE(progress.values.empty());
}

TEST(VideoExport, FramesWithoutLayersAreCompressedOncePerImageAndSize) {
    ExportTake t(false);
    t.start();
    t.base(0.0, t.backgroundPath);
    t.stopAt(0.3);
    const std::string cache = t.main.documents() + "/backgroundsmembrane.jpg-240x360";

    t.take().writeFilesForVideoEncoding(nullptr);
    ASSERT_TRUE(fs::exists(cache));
    // The cache is used as it stands: a planted picture reaches the video unchanged.
    const std::vector<uint8_t> planted = plat::encodeJpeg(background(240, 360, 3), 0.5);
    std::ofstream(cache, std::ios::binary)
        .write(reinterpret_cast<const char*>(planted.data()), long(planted.size()));
    auto exportAgain = [&] {
        t.take().isVideoProcessed = false;
        t.take().writeFilesForVideoEncoding(nullptr);
        const AviBytes f = AviBytes::read(t.take().videoRecordingPath());
        return f.data(f.moviChunks().at(1));
    };
    EXPECT_EQ(exportAgain(), planted);
    // Without it, the next export writes it again.
    fs::remove(cache);
    const std::vector<uint8_t> remade = exportAgain();
    EXPECT_NE(remade, planted);
    EXPECT_EQ(readAll(cache), remade);

    // Layered frames go to VideoFrame<number>, at least three digits.
    AnimLayeredImage frame;
    frame.setBaseImagePath(t.backgroundPath);
    AnimRecordingImage layer = AnimRecordingImage::animationImage(t.characterPath, 0.0);
    layer.layerIndex = 1;
    frame.addLayeredImage(layer);
    for (auto [number, name] : {std::pair{7, "VideoFrame007.jpg"}, {1234, "VideoFrame1234.jpg"}}) {
        std::vector<uint8_t> data;
        EXPECT_EQ(t.take().getJpgDataForLayeredImage(frame, {240, 360}, number, &data),
                  t.main.documents() + "/" + name);
        EXPECT_EQ(readAll(t.main.documents() + "/" + name), data);
    }
}

// Run only by the test below, under strace: the export of a take of the background alone,
// which scales the background and keeps it in Documents. The scaled file's inode and the
// folder's path go to the file $JIB_TRACED_EXPORT names.
TEST(VideoExport, DISABLED_ExportOfTheBackgroundAloneTraced) {
    const char* report = std::getenv("JIB_TRACED_EXPORT");
    ASSERT_TRUE(report);
    ExportTake t(false);
    t.start();
    t.base(0.0, t.backgroundPath);
    t.stopAt(0.3);
    t.take().writeFilesForVideoEncoding(nullptr);
    const std::string cache = t.main.documents() + "/backgroundsmembrane.jpg-240x360";
    struct stat info {};
    ASSERT_EQ(::stat(cache.c_str(), &info), 0) << cache;
    std::ofstream(report) << info.st_ino << "\n" << t.main.documents() << "\n";
}

// Every later export uses the scaled background as it finds it: it is flushed to the disk,
// with its folder's entry, before the export goes on, so that a power cut cannot leave it
// empty.
TEST(VideoExport, TheScaledBackgroundLaterExportsReuseIsFlushedToTheDisk) {
    if (!testenv::canTraceFlushes()) GTEST_SKIP() << "strace cannot trace here";
    const std::string dir = testenv::makeScratchDir("traced-export");
    const std::string trace = dir + "/fsyncs.txt", report = dir + "/report.txt";
    // LeakSanitizer cannot work under a tracer; a sanitized build checks for leaks in every
    // other run.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    std::string command =
        "JIB_TRACED_EXPORT=" + testenv::quoted(report) + " ASAN_OPTIONS=" +
        testenv::quoted((sanitizer && *sanitizer ? std::string(sanitizer) + ":" : "") + "detect_leaks=0");
    for (const std::string& word : testenv::flushTracer(trace))
        command += " " + testenv::quoted(word);
    command += " " + testenv::quoted(fs::read_symlink("/proc/self/exe").string()) +
               " --gtest_also_run_disabled_tests "
               "--gtest_filter=VideoExport.DISABLED_ExportOfTheBackgroundAloneTraced";
    const testenv::CommandResult run = testenv::run(command, true);
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream reported(report);
    ino_t cache = 0;
    std::string documents;
    reported >> cache >> std::ws;
    std::getline(reported, documents);
    ASSERT_NE(cache, ino_t(0)) << run.output;
    const testenv::FlushTrace flushes = testenv::readFlushTrace(testenv::readFile(trace));
    EXPECT_TRUE(flushes.inodes.count(cache)) << "the scaled background was not flushed:\n" << flushes.trace;
    EXPECT_TRUE(flushes.paths.count(documents)) << documents << " was not flushed:\n" << flushes.trace;
}

TEST(VideoExport, DeletingTheExportFolderRemovesLinksNotWhatTheyPointTo) {
    ExportTake t;
    t.record(0.3);
    t.take().writeFilesForVideoEncoding(nullptr);
    ASSERT_TRUE(t.take().isVideoProcessed);
    // A link to a folder of the bundle, as a link to a frame image is to its file.
    fs::create_directory_symlink(t.bundle + "/backgrounds", AnimRecording::documentsPathAR("folder"));
    AnimRecording::deleteFilesForVideoEncoding();
    EXPECT_FALSE(fs::exists(AnimRecording::documentsPathAR()));
    EXPECT_TRUE(fs::exists(t.backgroundPath));
    EXPECT_TRUE(fs::exists(t.main.documents() + "/VideoFrame002.jpg"));
}

TEST(VideoExport, AFailedEncoderRunLeavesNoVideoAndTheTakeUnexported) {
    ExportTake t;
    // A background the encoder cannot decode: the file is there, its picture is not.
    const std::string broken = t.bundle + "/backgrounds/broken.jpg";
    std::vector<uint8_t> jpeg = readAll(t.backgroundPath);
    jpeg.resize(200);
    std::ofstream(broken, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), long(jpeg.size()));
    t.start();
    t.base(0.0, t.backgroundPath);
    t.base(0.5, broken);
    t.stopAt(0.8);
    t.take().writeFilesForVideoEncoding(nullptr);
    EXPECT_FALSE(fs::exists(t.take().videoRecordingPath()));
    EXPECT_FALSE(t.take().isVideoProcessed);
    EXPECT_EQ(t.take().processedVideoPath, "");
}

TEST(VideoExport, AviFramesWithoutAnImageRepeatTheFrameBefore) {
    ExportTake t(false);
    const std::string missing = t.bundle + "/backgrounds/missing.jpg";
    t.start();
    t.base(0.0, missing); // frames 0-1: nothing yet, they show the first frame that has a picture
    t.base(0.2, t.backgroundPath);
    t.base(0.5, missing); // frames 5-6 repeat frame 4
    t.base(0.7, t.backgroundPath);
    t.sound(2.0);
    t.stopAt(0.75); // 20 frames
    t.take().writeFilesForVideoEncoding(nullptr);
    ASSERT_TRUE(t.take().isVideoProcessed);

    const AviBytes f = AviBytes::read(t.take().videoRecordingPath());
    std::vector<std::vector<uint8_t>> frames;
    for (const AviBytes::Chunk& chunk : f.moviChunks())
        if (chunk.code == "00dc") frames.push_back(f.data(chunk));
    ASSERT_EQ(frames.size(), 20u);
    for (const auto& frame : frames)
        EXPECT_EQ(frame, frames[2]);
    EXPECT_EQ(videoprobe::decodeErrors(t.take().videoRecordingPath()), "");
}

TEST(VideoExport, NoPictureAtAllNoFolderOrAFullDiskLeavesNoVideo) {
    for (bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4);
        ExportTake t(mp4);
        t.start();
        t.base(0.0, t.bundle + "/missing.jpg");
        t.layer(0.1, 1, t.characterPath, {10, 10}); // a frame to merge, and frames to link
        t.stopAt(0.3);
        t.take().writeFilesForVideoEncoding(nullptr);
        EXPECT_FALSE(fs::exists(t.take().videoRecordingPath()));
        EXPECT_FALSE(t.take().isVideoProcessed);
    }
    // No folder to make AR in (as with a read-only Documents folder): nothing can be written.
    for (bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4);
        ExportTake t(mp4);
        t.record(0.3);
        fs::remove_all(t.main.documents());
        t.take().writeFilesForVideoEncoding(nullptr);
        EXPECT_FALSE(fs::exists(t.take().videoRecordingPath()));
        EXPECT_FALSE(t.take().isVideoProcessed);
    }
    for (bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4);
        ExportTake t(mp4);
        t.record(2.0);
        // Enough for the frame images, not for the video or its sound.
        t.take().getJpgDataForLayeredImage(t.take().imagePaths()[0], {240, 360}, 0, nullptr);
        {
            videoprobe::FileSizeLimit limit(40 * 1024);
            t.take().writeFilesForVideoEncoding(nullptr);
        }
        EXPECT_FALSE(fs::exists(t.take().videoRecordingPath()));
        EXPECT_FALSE(t.take().isVideoProcessed);
    }
}

TEST(VideoExport, ADocumentsFolderNamedFromTheWorkingFolderStillMakesTheVideo) {
    ExportTake t;
    t.record(0.5);
    const fs::path documents = t.main.documents();
    const fs::path working = fs::current_path();
    fs::current_path(documents.parent_path());
    plat::Paths::setDocumentsDirectory(documents.filename().string());
    t.take().writeFilesForVideoEncoding(nullptr);
    plat::Paths::setDocumentsDirectory(documents.string());
    fs::current_path(working);
    EXPECT_TRUE(t.take().isVideoProcessed) << t.take().exportProblem();
    // Every frame, those merged in Documents too.
    const nlohmann::json v =
        videoprobe::stream(videoprobe::probe((documents / "AR" / "AR_Video.mp4").string()), "video");
    ASSERT_TRUE(v.is_object());
    EXPECT_EQ(v.value("nb_read_frames", ""), std::to_string(t.take().imagePaths().size()));
}

TEST(VideoExport, EachBaseImageIsDecodedOncePerExport) {
    ExportTake t(false);
    t.record(2.0);
    // Once the first frame is made, the background's file shows another picture: every frame
    // of this export still shows the one decoded for the first.
    struct Swap : ConvertProgressReceiver {
        std::string path;
        bool swapped = false;
        void updateConvertProgress(float) override {
            if (swapped) return;
            plat::writeJpegFile(background(320, 480, 20), path, 0.9);
            swapped = true;
        }
    } swap;
    swap.path = t.backgroundPath;
    t.take().writeFilesForVideoEncoding(&swap);
    ASSERT_TRUE(swap.swapped);
    ASSERT_TRUE(t.take().isVideoProcessed);
    const auto first = plat::decodeImageFile(t.main.documents() + "/VideoFrame002.jpg");
    const auto last = plat::decodeImageFile(t.main.documents() + "/VideoFrame019.jpg");
    // A corner no character reaches.
    const plat::Rgba a = first->rgba(230, 20), b = last->rgba(230, 20);
    EXPECT_NEAR(a.b, b.b, 8) << "the last frame's background is the first's";
    // The next export decodes it anew.
    t.take().isVideoProcessed = false;
    t.take().writeFilesForVideoEncoding(nullptr);
    EXPECT_GT(plat::decodeImageFile(t.main.documents() + "/VideoFrame002.jpg")->rgba(230, 20).b, a.b + 100);
}

TEST(VideoExport, AnExportThatCannotWriteSaysWhyAndWhere) {
    for (bool mp4 : {true, false}) {
        SCOPED_TRACE(mp4 ? "mp4" : "avi");
        {
            ExportTake t(mp4);
            t.record(0.3);
            t.take().writeFilesForVideoEncoding(nullptr);
            EXPECT_TRUE(t.take().isVideoProcessed);
            EXPECT_EQ(t.take().exportProblem(), "");
        }
        {
            ExportTake t(mp4);
            t.record(0.3);
            fs::remove_all(t.main.documents());
            t.take().writeFilesForVideoEncoding(nullptr);
            EXPECT_FALSE(t.take().isVideoProcessed);
            EXPECT_EQ(t.take().exportProblem(), "Cannot create the folder " +
                                                    AnimRecording::documentsPathAR() +
                                                    ": No such file or directory");
        }
        {
            ExportTake t(mp4);
            t.record(2.0);
            {
                videoprobe::FileSizeLimit limit(4 * 1024);
                t.take().writeFilesForVideoEncoding(nullptr);
            }
            EXPECT_FALSE(t.take().isVideoProcessed);
            const std::string& problem = t.take().exportProblem();
            EXPECT_EQ(problem.rfind("Cannot write " + t.main.documents() + "/", 0), 0u) << problem;
            EXPECT_NE(problem.find(": File too large"), std::string::npos) << problem;
        }
    }
}

} // namespace

// The take's voice is the first file the export makes: where it cannot be written, the
// export says why as the system put it, and a voice written before stays whole.
TEST(VideoExport, AVoiceThatCannotBeWrittenSaysWhyAndLeavesTheFileBefore) {
    struct Case {
        const char* label;
        bool folder;        // AR there, holding an earlier voice
        rlim_t largestFile; // 0: no limit
        std::string reason;
    };
    const Case cases[] = {
        {"larger than the process may write", true, 4 * 1024, "File too large"},
        {"no folder to write in", false, 0, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExportTake t;
        t.record(2.0);
        const std::string wav = AnimRecording::documentsPathAR("AR_Audio.wav");
        if (c.folder) {
            fs::create_directories(AnimRecording::documentsPathAR());
            testenv::writeFile(wav, "the voice before");
        }
        std::optional<std::string> problem;
        {
            std::optional<videoprobe::FileSizeLimit> limit;
            if (c.largestFile) limit.emplace(c.largestFile);
            problem = t.take().writeSoundFilesForVideoEncoding();
        }
        EXPECT_EQ(problem, "Cannot write " + wav + ": " + c.reason);
        if (c.folder) {
            EXPECT_EQ(testenv::readFile(wav), "the voice before");
        }
    }
}
