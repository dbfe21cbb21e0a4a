// The conversions checked by FFmpeg, ffprobe and sox themselves: the CAF file must read as
// plain AAC, decode back to the input, and stream-copy into an MP4 the way the export does it.
#include "audio/ConvertAudio/ConvertAudioUtils.h"

#include "audio/ConvertAudio/CafFile.h"
#include "platform/foundation/FileReplacement.h"
#include "tests/support/Correlation.h"
#include "tests/support/FileBytes.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/ProgramState.h"
#include "tests/support/ShellCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sample rate of the converted sound; it turns ffprobe's duration in seconds into frames and sets
// the MP4 duration tolerance at two sample periods, about 181 µs.
constexpr double kRate = 11025.0;
// Frames per AAC packet; it bounds the remainder, is the tolerance on the frame count, and three
// of them, 3072, set the widest lag searched for the priming.
constexpr int kAacFrame = 1024;

using testenv::CommandResult;
using testenv::quoted;
using testenv::run;

// ASSERT in a void helper returns only from the helper, so the calling test goes on after a failed
// command, with the command text printed beside the failure.
void runOrFail(const std::string& command) {
    const CommandResult r = run(command);
    ASSERT_EQ(r.status, 0) << command;
}

// ffprobe's key=value answer for the first audio stream (and the container's duration).
std::map<std::string, std::string> probe(const std::string& path) {
    // ffprobe answers one key=value line per entry; format_name is the only format entry asked
    // for, so the duration key comes from the stream.
    const CommandResult r = run("ffprobe -v error -select_streams a:0 -show_entries "
                                "stream=codec_name,sample_rate,channels,duration:format=format_name "
                                "-of default=noprint_wrappers=1 " +
                                quoted(path));
    // Each line is split at its first '=', lines without one are skipped, and a repeated key keeps
    // the last value. A key ffprobe did not print reads back through operator[] as an empty
    // string, so a failed probe fails the comparisons, and std::stod on it throws.
    std::map<std::string, std::string> values;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (auto eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    return values;
}

// Reads the whole file and pairs its bytes into 16-bit samples; a missing file gives an empty
// vector and an odd last byte is dropped.
std::vector<int16_t> readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return samples;
}

// Samples of any file as 16-bit mono at 11025 Hz, decoded by FFmpeg's command-line tool.
std::vector<int16_t> decodeWithFfmpeg(const std::string& path, const std::string& dir) {
    // One fixed name in the folder, overwritten by -y on every call.
    const std::string raw = dir + "/decoded.raw";
    runOrFail("ffmpeg -v error -y -i " + quoted(path) + " -f s16le -acodec pcm_s16le " + quoted(raw));
    return readRaw(raw);
}

std::vector<int16_t> samplesOfWav(const std::string& path, const std::string& dir) {
    const std::string raw = dir + "/original.raw";
    // -e signed -b 16 -L writes the little-endian layout readRaw expects; original.raw is likewise
    // reused by every call.
    runOrFail("sox " + quoted(path) + " -t raw -e signed -b 16 -L " + quoted(raw));
    return readRaw(raw);
}

// The defaults are the answer when no lag correlates above zero, since a lag replaces the best
// only when its correlation is strictly greater.
struct Match {
    int lag = 0;
    double correlation = 0;
};

// The lag at which `decoded` best matches `original`, with its normalised correlation.
Match bestMatch(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded, int maxLag) {
    Match best;
    // Only lags of zero or more are tried: the decoded sound is taken to start later than the
    // original, by the priming the encoder puts in front.
    for (int lag = 0; lag <= maxLag; ++lag) {
        // As far as both go.
        const long length = std::min(long(original.size()), long(decoded.size()) - lag);
        const double c = testenv::normalisedCorrelation(original, 0, decoded, lag, length);
        // Strictly greater, so among equal correlations the smallest lag is kept.
        if (c > best.correlation) best = {lag, c};
    }
    return best;
}

using testenv::readFile;
using testenv::writeFile;

// Names in the folder other than the ones expected: a failed conversion must leave none.
std::vector<std::string> entries(const std::string& dir) {
    // Sorted, so two listings compare equal whatever order the directory gives; hidden files are
    // listed too, so a leftover temporary shows.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ConvertAudioTest : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Two sines of 440 and 660 Hz at half volume, made from sox's null input at the asked rate,
    // channel count and length; the same name overwrites the earlier file.
    std::string tone(const std::string& name, int rate, int channels, double seconds) {
        const std::string out = path(name);
        runOrFail("sox -r " + std::to_string(rate) + " -n -c " + std::to_string(channels) + " -b 16 " +
                  quoted(out) + " synth " + std::to_string(seconds) + " sine 440 sine 660 vol 0.5");
        return out;
    }

    // espeak-ng writes at its own format, so the second step resamples to 11025 Hz mono 16-bit and
    // pads 0.2 s of silence at each end; espeak.wav stays in the folder.
    std::string speech(const std::string& name) {
        const std::string raw = path("espeak.wav"), out = path(name);
        runOrFail("espeak-ng -w " + quoted(raw) + " 'The bacteria repeat everything you say'");
        runOrFail("sox " + quoted(raw) + " -r 11025 -c 1 -b 16 " + quoted(out) + " pad 0.2 0.2");
        return out;
    }

    testenv::ProgramState state;
    std::string dir = testenv::makeScratchDir("convert");
};

// Converts, then checks that FFmpeg reads the file as AAC of the input's format and that
// what it decodes is the input, shifted by exactly the priming the packet table declares.
void expectFaithfulAac(const std::string& input, const std::string& caf, const std::string& dir,
                       double minCorrelation) {
    // ASSERT here ends only this helper, so a failed conversion skips the checks of the file it
    // would have made.
    ASSERT_TRUE(ConvertAudioUtils::ConvertToAAC(input, caf));
    auto info = probe(caf);
    EXPECT_EQ(info["format_name"], "caf");
    EXPECT_EQ(info["codec_name"], "aac");
    EXPECT_EQ(info["sample_rate"], "11025");
    EXPECT_EQ(info["channels"], "1");

    const std::vector<int16_t> original = samplesOfWav(input, dir);
    const auto trim = convertaudio::readCafPacketTrim(caf);
    ASSERT_TRUE(trim.has_value());
    // Every input here is mono, so its sample count is its frame count and must equal the valid
    // frames the table declares; the remainder is less than one packet.
    EXPECT_EQ(trim->validFrames, static_cast<int64_t>(original.size()));
    EXPECT_GE(trim->remainderFrames, 0);
    EXPECT_LT(trim->remainderFrames, kAacFrame);
    // FFmpeg counts priming and remainder in the duration; without them it is the input's, to one frame.
    const double frames = std::stod(info["duration"]) * kRate;
    EXPECT_NEAR(frames - trim->primingFrames, static_cast<double>(original.size()), kAacFrame);

    const std::vector<int16_t> decoded = decodeWithFfmpeg(caf, dir);
    // Lags up to 3072 are searched, so a priming count above that cannot give a lag equal to it.
    const Match match = bestMatch(original, decoded, 3 * kAacFrame);
    EXPECT_GT(match.correlation, minCorrelation);
    // The best match must sit exactly at the declared priming, so the table's count and the
    // decoder's delay agree to the frame.
    EXPECT_EQ(match.lag, trim->primingFrames);
}

TEST_F(ConvertAudioTest, ToneAndSpeechComeBackFromTheCafFile) {
    // The speech threshold is lower than the tone's, as the encoder keeps a steady tone closer
    // than speech.
    expectFaithfulAac(tone("tone.wav", 11025, 1, 2.0), path("tone.caf"), dir, 0.95);
    expectFaithfulAac(speech("speech.wav"), path("speech.caf"), dir, 0.9);
}

// What the MP4 export does with "AR_Audio.caf", and the WAV conversion back.
TEST_F(ConvertAudioTest, CafFileStreamCopiesIntoMp4AndConvertsBackToWav) {
    const std::string input = speech("AR_Audio.wav");
    const std::string caf = path("AR_Audio.caf"), mp4 = path("out.mp4"), wav = path("back.wav");
    ASSERT_TRUE(ConvertAudioUtils::ConvertToAAC(input, caf));

    // -acodec copy moves the AAC packets into the MP4 unchanged, so matching codec, rate, channels
    // and duration show the CAF's packets are usable as they are.
    runOrFail("ffmpeg -v error -y -i " + quoted(caf) + " -acodec copy " + quoted(mp4));
    auto cafInfo = probe(caf), mp4Info = probe(mp4);
    EXPECT_EQ(mp4Info["codec_name"], "aac");
    EXPECT_EQ(mp4Info["sample_rate"], "11025");
    EXPECT_EQ(mp4Info["channels"], "1");
    EXPECT_NEAR(std::stod(mp4Info["duration"]), std::stod(cafInfo["duration"]), 1.0 / kRate * 2);

    ASSERT_TRUE(ConvertAudioUtils::ConvertToWAV(caf, wav));
    EXPECT_EQ(run("soxi -r " + quoted(wav)).output, "11025\n");
    EXPECT_EQ(run("soxi -c " + quoted(wav)).output, "1\n");
    EXPECT_EQ(run("soxi -b " + quoted(wav)).output, "16\n");
    // The packet table's priming and remainder are dropped: the length is the original's.
    EXPECT_EQ(run("soxi -s " + quoted(wav)).output, run("soxi -s " + quoted(input)).output);
    // A search of only 64 lags expecting 0: the WAV is aligned with the input, so the priming was
    // removed rather than kept as leading silence.
    const Match match = bestMatch(samplesOfWav(input, dir), samplesOfWav(wav, dir), 64);
    EXPECT_EQ(match.lag, 0);
    EXPECT_GT(match.correlation, 0.9);
}

TEST_F(ConvertAudioTest, KeepsTheInputsRateAndChannels) {
    struct Case {
        int rate, channels;
    };
    // One stereo and two mono rates; in.wav and out.caf are overwritten on each pass.
    for (const Case c : {Case{22050, 2}, Case{44100, 1}, Case{8000, 1}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const std::string in = tone("in.wav", c.rate, c.channels, 0.5), caf = path("out.caf");
        ASSERT_TRUE(ConvertAudioUtils::ConvertToAAC(in, caf));
        auto info = probe(caf);
        EXPECT_EQ(info["codec_name"], "aac");
        EXPECT_EQ(info["sample_rate"], std::to_string(c.rate));
        EXPECT_EQ(info["channels"], std::to_string(c.channels));
        ASSERT_TRUE(ConvertAudioUtils::ConvertToWAV(caf, path("back.wav")));
        EXPECT_EQ(run("soxi -s " + quoted(path("back.wav"))).output, run("soxi -s " + quoted(in)).output);
    }
}

TEST_F(ConvertAudioTest, BadInputFailsWithTheStepAndLeavesNoOutput) {
    writeFile(path("empty.wav"), "");
    writeFile(path("text.wav"), "this is not a sound file\n");
    // The count of 16 keeps the embedded zero bytes, giving a RIFF, size, WAVE and "fmt " header
    // followed by text in place of a format chunk.
    writeFile(path("riff.wav"), std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + "garbage");
    tone("rate7000.wav", 7000, 1, 0.2);
    // trim 0 0 keeps no samples, giving a valid WAV with an empty data chunk.
    runOrFail("sox " + quoted(tone("silence.wav", 11025, 1, 0.1)) + " " + quoted(path("no-samples.wav")) +
              " trim 0 0");
    fs::remove(path("silence.wav"));
    struct Case {
        std::string input, output, expected;
    };
    // Expected texts are matched as substrings, so the riff case and the missing-folder case check
    // only the start of what is printed.
    const Case cases[] = {
        {"missing.wav", "out.caf", "Error in: AudioFileOpen\nException thrown: -43\n"},
        {"empty.wav", "out.caf", "Error in: AudioFileOpen\nException thrown: 'typ?'\n"},
        {"text.wav", "out.caf", "Error in: AudioFileOpen\nException thrown: 'typ?'\n"},
        {"riff.wav", "out.caf", "Error in: AudioFileOpen\n"},
        {"no-samples.wav", "out.caf", "Error in: AudioFileOpen\nException thrown: 'dta?'\n"},
        // No AAC at that rate.
        {"rate7000.wav", "out.caf",
         "Error in: AudioFormatGetProperty kAudioFormatProperty_FormatInfo\nException thrown: 'fmt?'\n"},
        {"rate7000.wav", "no-such-folder/out.caf", "Error in: AudioFormatGetProperty"},
    };
    // Listed after every input exists, so any file a failed conversion adds or removes makes the
    // later listings differ.
    const std::vector<std::string> before = entries(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ConvertAudioUtils::ConvertToAAC(path(c.input), path(c.output)));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.expected), std::string::npos);
        EXPECT_EQ(entries(dir), before);
    }

    testing::internal::CaptureStderr();
    // A readable input with a folder that does not exist gets past opening and format checks and
    // fails at creating the output; this message is compared whole.
    EXPECT_FALSE(
        ConvertAudioUtils::ConvertToAAC(tone("ok.wav", 11025, 1, 0.2), path("no-such-folder/out.caf")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error in: ExtAudioFileCreateNew\nException thrown: -43\n");

    // Conversion to WAV is checked only for some error line and for no output file.
    for (const char* input : {"missing.wav", "empty.wav", "text.wav"}) {
        SCOPED_TRACE(std::string("to WAV: ") + input);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ConvertAudioUtils::ConvertToWAV(path(input), path("out.wav")));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Error in: "), std::string::npos);
        EXPECT_FALSE(fs::exists(path("out.wav")));
    }
}

TEST_F(ConvertAudioTest, ExistingOutputIsReplacedOnlyOnSuccess) {
    const std::string caf = path("AR_Audio.caf");
    writeFile(caf, "the previous take");
    writeFile(path("text.wav"), "not audio");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ConvertAudioUtils::ConvertToAAC(path("text.wav"), caf));
    // Ends the capture; the text is not checked here.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile(caf), "the previous take");

    ASSERT_TRUE(ConvertAudioUtils::ConvertToAAC(tone("tone.wav", 11025, 1, 0.3), caf));
    EXPECT_EQ(probe(caf)["codec_name"], "aac");
    // The whole listing, so the successful replacement leaves no temporary beside the output.
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"AR_Audio.caf", "text.wav", "tone.wav"}));
}

// A conversion killed while it writes (by the kernel, past the size it may write) leaves the
// old output and nothing beside it; without unnamed files, a hidden temporary of the one
// writer's names, which the start's sweep removes once it has lain for an hour.
TEST_F(ConvertAudioTest, AConversionKilledWhileItWritesLeavesTheOldOutputAndNoPartOfTheNew) {
    const std::string input = tone("tone.wav", 11025, 1, 2.0);
    const std::string caf = path("AR_Audio.caf");
    ASSERT_TRUE(ConvertAudioUtils::ConvertToAAC(input, caf));
    // Size of a complete output, from which the file size limit below is derived.
    const size_t whole = size_t(fs::file_size(caf));
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        writeFile(caf, "the previous take");
        testenv::killedWriter(
            unnamed,
            [&] {
                // Half the complete size as the file size limit, so the conversion runs past it
                // while writing and gets SIGXFSZ, whose default action ends the process.
                const struct rlimit half = {whole / 2, whole / 2};
                ::setrlimit(RLIMIT_FSIZE, &half);
                ConvertAudioUtils::ConvertToAAC(input, caf);
            },
            SIGXFSZ);
        EXPECT_EQ(readFile(caf), "the previous take");
        std::vector<std::string> left = entries(dir);
        // Once the output and the input are taken out, only what the killed conversion left
        // remains.
        std::erase_if(left,
                      [](const std::string& name) { return name == "AR_Audio.caf" || name == "tone.wav"; });
        if (unnamed) {
            EXPECT_EQ(left, std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(left.size(), 1u);
        // Dated two hours back, past the hour the sweep waits before removing a temporary.
        ASSERT_TRUE(testenv::backdate(path(left[0]), 7200));
        // The predicate names the destination, so the sweep removes only temporaries belonging to
        // AR_Audio.caf.
        plat::removeLeftoverTemporaries(dir, [](std::string_view name) { return name == "AR_Audio.caf"; });
        EXPECT_FALSE(fs::exists(path(left[0]))) << left[0] << " is no temporary the sweep knows";
    }
}

TEST_F(ConvertAudioTest, HiddenEncodersMeanNoAacAndNoConversion) {
    EXPECT_TRUE(ConvertAudioUtils::IsAACAudioEncoderAvailable());
    EXPECT_TRUE(ConvertAudioUtils::IsAudioEncoderAvailable(ConvertAudioUtils::kAudioFormatLinearPCM));

    // Hiding is global state; this test uses only EXPECT, so the reset below runs even after a
    // failure and later tests see the encoders again.
    ConvertAudioUtils::SetEncodersHidden(true);
    EXPECT_FALSE(ConvertAudioUtils::IsAACAudioEncoderAvailable());
    EXPECT_FALSE(ConvertAudioUtils::IsAudioEncoderAvailable(ConvertAudioUtils::kAudioFormatLinearPCM));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ConvertAudioUtils::ConvertToAAC(tone("tone.wav", 11025, 1, 0.2), path("out.caf")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error in: AudioFormatGetProperty kAudioFormatProperty_FormatInfo\nException thrown: 'fmt?'\n");
    EXPECT_FALSE(fs::exists(path("out.caf")));

    ConvertAudioUtils::SetEncodersHidden(false);
    EXPECT_TRUE(ConvertAudioUtils::IsAACAudioEncoderAvailable());
}

TEST_F(ConvertAudioTest, UnknownFormatIdHasNoEncoder) {
    testing::internal::CaptureStderr();
    // A format ID no encoder is listed for; the query fails and prints its error, where a listed
    // one would be found.
    EXPECT_FALSE(ConvertAudioUtils::IsAudioEncoderAvailable(0x7a7a7a7a)); // 'zzzz'
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "AudioFormatGetPropertyInfo kAudioFormatProperty_Encoders error 1718449215 fmt?\n");
}

} // namespace

namespace {

// One field of a CAF file's packet table: its offset in the chunk's body (packets at 0,
// valid frames at 8, priming at 16, remainder at 20), width and new big-endian value.
struct TableField {
    // Byte offset from the start of the packet table chunk's body.
    size_t offset;
    // Width in bytes, 8 for the packet and valid-frame counts and 4 for priming and remainder.
    int bytes;
    uint64_t value;
};

std::string withPacketTable(std::string data, const std::vector<TableField>& fields) {
    // A CAF chunk header is a 4-byte type and an 8-byte size, so the body starts 12 bytes past the
    // first "pakt".
    const size_t body = data.find("pakt") + 12;
    for (const TableField& f : fields)
        for (int i = 0; i < f.bytes; ++i)
            data[body + f.offset + i] = static_cast<char>(f.value >> (8 * (f.bytes - 1 - i)));
    return data;
}

} // namespace

// A packet table is outside data: counts that do not fit the file are refused before the
// decoder trims by them (a priming count of 2^31 once read before the decoded frames).
TEST_F(ConvertAudioTest, PacketTableCountsThatDoNotFitTheFileAreRefused) {
    const std::string caf = path("good.caf");
    ASSERT_TRUE(ConvertAudioUtils::ConvertToAAC(tone("in.wav", 11025, 1, 0.5), caf));
    const auto trim = convertaudio::readCafPacketTrim(caf);
    ASSERT_TRUE(trim.has_value());
    const auto valid = uint64_t(trim->validFrames);
    // Frames the packets hold in all; declaring this many valid frames, with the priming and
    // remainder left as they were, is more than the file carries.
    const uint64_t held = valid + trim->primingFrames + trim->remainderFrames;
    const std::string good = readFile(caf);

    struct Case {
        const char* name;
        std::vector<TableField> fields;
        bool accepted;
    };
    const Case cases[] = {
        {"1000 frames moved from the valid ones to the priming",
         {{8, 8, valid - 1000}, {16, 4, uint64_t(trim->primingFrames) + 1000}},
         true},
        {"priming of 2^31", {{16, 4, 0x80000000u}}, false},
        {"priming of 2^32 - 1", {{16, 4, 0xffffffffu}}, false},
        {"remainder of 2^31", {{20, 4, 0x80000000u}}, false},
        {"negative valid frames", {{8, 8, 0x8000000000000000u}}, false},
        {"more frames than the packets hold", {{8, 8, held}}, false},
        {"more packets than the file has bytes", {{0, 8, 0xffffffffffffu}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("bad.caf"), withPacketTable(good, c.fields));
        testing::internal::CaptureStderr();
        const bool converted = ConvertAudioUtils::ConvertToWAV(path("bad.caf"), path("out.wav"));
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(converted, c.accepted) << printed;
        if (c.accepted) {
            EXPECT_EQ(samplesOfWav(path("out.wav"), dir).size(), valid - 1000);
        } else {
            // 'dta?' from our check; FFmpeg itself turns away a packet count it cannot hold.
            EXPECT_EQ(printed.rfind("Error in: AudioFileOpen\nException thrown: ", 0), 0u) << printed;
            EXPECT_FALSE(fs::exists(path("out.wav")));
        }
        // Removed after each case so the next case's check for no output starts from an empty
        // slot.
        fs::remove(path("out.wav"));
    }
}
