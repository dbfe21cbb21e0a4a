// The virtual sound device: the speaker file on the device's timeline, the microphone
// file (converted, then silence or noise), the acoustic loopback, the injected faults (starts
// that fail or begin late) and the errors for microphone files it cannot use.
#include "platform/audio/AudioQueue.h"
#include "platform/audio/backends/virtual/VirtualAudioBackend.h"
#include "platform/foundation/RunLoop.h"
#include "tests/platform/audio/AudioTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

using plat::AudioDirection;
using plat::AudioQueue;
using plat::AudioQueueBuffer;
using plat::CAStreamBasicDescription;
using plat::OSStatus;
using plat::VirtualAudioBackend;

namespace {

using audiotest::kDeviceFormat;
using Rig = audiotest::VirtualSoundDevice;

// Plays `values.size()` buffers of 1024 frames, buffer i filled with values[i], and stops
// once they have played.
std::unique_ptr<AudioQueue> playBuffers(const std::vector<int16_t>& values, float volume = 1.0f) {
    std::unique_ptr<AudioQueue> queue;
    EXPECT_EQ(AudioQueue::newOutput(
                  kDeviceFormat, [](AudioQueue&, AudioQueueBuffer*) {}, queue),
              0);
    // The volume scales every sample the speaker gets.
    queue->setVolume(volume);
    for (int16_t value : values) {
        AudioQueueBuffer* b = nullptr;
        queue->allocateBuffer(2048, b);
        // A 2048-byte buffer holds 1024 16-bit samples, the size the speaker checks expect for
        // each buffer.
        std::fill(b->samples(), b->samples() + 1024, value);
        b->byteSize = 2048;
        queue->enqueueBuffer(b);
    }
    // The stop is asked before the start, so the queue ends on its own after the enqueued buffers;
    // the caller must keep the returned queue alive while the loop runs.
    queue->stop(false);
    EXPECT_EQ(queue->start(), 0);
    return queue;
}

// Records everything the microphone hears while it runs.
struct Listener {
    std::unique_ptr<AudioQueue> queue;
    std::vector<int16_t> heard;
    // Timeline frame at which the first delivered buffer began; -1 until one arrives, and set back
    // to -1 by a test that restarts the queue.
    int64_t firstFrame = -1;

    Listener() {
        EXPECT_EQ(AudioQueue::newInput(
                      kDeviceFormat,
                      [this](AudioQueue& q, AudioQueueBuffer* b, uint32_t packets) {
                          if (firstFrame < 0) firstFrame = b->startFrame;
                          // One sample is appended per packet, so heard[i] is timeline frame
                          // firstFrame + i for as long as delivery stays continuous, which later
                          // tests rely on.
                          heard.insert(heard.end(), b->samples(), b->samples() + packets);
                          // Each buffer goes straight back to the queue, so capture continues for
                          // as long as the queue runs.
                          q.enqueueBuffer(b);
                      },
                      queue),
                  0);
        buffers = audiotest::allocateBuffers(*queue, 3, 2206);
        enqueueAll();
    }
    // A stopped queue holds no buffers.
    void enqueueAll() {
        for (auto* b : buffers)
            queue->enqueueBuffer(b);
    }
    std::vector<AudioQueueBuffer*> buffers;
};

// Each case plays the same two buffers, 1000 and -2000; at volume 0.5 the speaker must get exactly
// half of them, 500 and -1000.
TEST(VirtualAudioBackendTest, SpeakerHearsOutputAtItsPlaceOnTheTimelineAndSilenceElsewhere) {
    struct Case {
        float volume;
        int16_t first, second;
    };
    for (const Case c : {Case{1.0f, 1000, -2000}, Case{0.5f, 500, -1000}}) {
        SCOPED_TRACE(c.volume);
        const std::string speaker = testenv::makeScratchDir("speaker") + "/out.wav";
        {
            VirtualAudioBackend::Config config;
            config.speakerFile = speaker;
            Rig rig(config);
            rig.loop.runFor(1.0);
            auto queue = playBuffers({1000, -2000}, c.volume);
            rig.loop.runFor(1.0);
            // Two seconds of the virtual clock at 11025 frames a second bring the device to frame
            // 22050.
            EXPECT_EQ(rig.backend->currentFrame(), 22050);
            EXPECT_EQ(rig.backend->finishSpeaker(), 0);
        }
        // The file is read only after the rig's scope has ended and finishSpeaker has returned 0;
        // it then holds exactly the 22050 frames of the timeline.
        const std::vector<int16_t> heard = audiotest::readMono(speaker);
        ASSERT_EQ(heard.size(), 22050u);
        // Output starts with the first device block after 1 s: 22 x 512 frames.
        const size_t start = 22 * 512;
        // Worked: 1 s is frame 11025, which lies inside the 22nd block (21 x 512 = 10752), so
        // output begins at 11264 and covers frames 11264 to 13311.
        for (size_t i = 0; i < heard.size(); ++i) {
            const int16_t expected = i < start          ? 0
                                     : i < start + 1024 ? c.first
                                     : i < start + 2048 ? c.second
                                                        : 0;
            ASSERT_EQ(heard[i], expected) << "frame " << i;
        }
    }
}

TEST(VirtualAudioBackendTest, StreamsThatBeginLateReportRunningAndPlayOrHearOnlyFromThen) {
    const std::string speaker = testenv::makeScratchDir("speaker") + "/out.wav";
    const double origin = 0.0; // the virtual clock at the device's creation
    {
        VirtualAudioBackend::Config config;
        config.speakerFile = speaker;
        Rig rig(config);
        // The virtual clock reads 0 when the rig is made, so every time below is measured from the
        // device's creation.
        ASSERT_EQ(rig.loop.now(), origin);
        rig.loop.runFor(1.0);
        // Asked at 1 s, begun at the first boundary 0.3 s or more after the first one due.
        rig.backend->delayNextStarts(AudioDirection::Output, 1, 0.3);
        double runningAt = -1;
        auto queue = playBuffers({1000, -2000});
        // The loop's clock is recorded when the queue reports running, to compare with where the
        // delayed start lands.
        queue->setRunningListener([&](AudioQueue&, bool running) {
            if (running) runningAt = plat::RunLoop::main().now();
        });
        // At 1.29 s the delayed start, due near 1.35 s, must not have happened yet.
        rig.loop.runFor(0.29);
        EXPECT_EQ(runningAt, -1) << "running before the device began";
        rig.loop.runFor(1.0);
        // Worked: the first boundary after 1 s is 22 x 512 = 11264 (about 1.022 s); 0.3 s later is
        // about 1.322 s, frame 14572; the next boundary is 29 x 512 = 14848, about 1.347 s.
        EXPECT_NEAR(runningAt - origin, 29 * 512 / 11025.0, 1e-9);

        // Input alike: the first buffer heard starts where the device began. The next start
        // of either kind begins at once again.
        rig.backend->delayNextStarts(AudioDirection::Input, 1, 0.5);
        Listener listener;
        // The moment the input start is asked; the delayed start must land between 0.5 s later and
        // two 512-frame blocks after that.
        const double asked = rig.loop.now() - origin;
        listener.queue->start();
        rig.loop.runFor(1.0);
        ASSERT_GE(listener.firstFrame, 0);
        EXPECT_GE(listener.firstFrame, std::llround((asked + 0.5) * 11025));
        EXPECT_LT(listener.firstFrame, std::llround((asked + 0.5) * 11025) + 2 * 512);
        // An immediate stop empties the queue of its buffers, hence the enqueueAll before the
        // restart.
        listener.queue->stop(true);
        // Reset, so that the restart's first buffer is recorded rather than one from before the
        // stop.
        listener.firstFrame = -1;
        listener.enqueueAll();
        const double again = rig.loop.now() - origin;
        listener.queue->start();
        rig.loop.runFor(0.5);
        // With no delay left, the restart begins within two blocks of when it was asked.
        EXPECT_LT(listener.firstFrame, std::llround(again * 11025) + 2 * 512);
        EXPECT_EQ(rig.backend->finishSpeaker(), 0);
    }
    const std::vector<int16_t> heard = audiotest::readMono(speaker);
    // The delayed output begins at block 29, frame 14848, as traced at the clock check above.
    const size_t start = 29 * 512;
    ASSERT_GE(heard.size(), start + 2048);
    for (size_t i = 0; i < start + 2048 + 512; ++i)
        ASSERT_EQ(heard[i], i < start          ? 0
                            : i < start + 1024 ? 1000
                            : i < start + 2048 ? -2000
                                               : 0)
            << "frame " << i;
}

TEST(VirtualAudioBackendTest, LoopbackFeedsTheSpeakerIntoTheMicrophoneLateAndSofter) {
    VirtualAudioBackend::Config config;
    config.loopback = true;
    config.loopbackDelay = 0.1; // 1103 frames (rounded)
    // 8000 at a gain of 0.25 reaches the microphone as 2000.
    config.loopbackGain = 0.25;
    Rig rig(config);
    Listener listener;
    listener.queue->start();
    rig.loop.runFor(0.5);
    auto queue = playBuffers({8000});
    rig.loop.runFor(1.0);

    const auto loud =
        std::find_if(listener.heard.begin(), listener.heard.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(loud, listener.heard.end());
    // The loud sample's index in heard, plus firstFrame, gives its frame on the device timeline.
    const int64_t heardAt = listener.firstFrame + (loud - listener.heard.begin());
    // The output started with the first block after 0.5 s (frame 5632).
    EXPECT_EQ(heardAt, 5632 + 1103);
    const auto quiet = std::find(loud, listener.heard.end(), 0);
    // The echo lasts exactly one played buffer, 1024 frames.
    EXPECT_EQ(quiet - loud, 1024);
    EXPECT_TRUE(std::all_of(loud, quiet, [](int16_t s) { return s == 2000; }));
}

TEST(VirtualAudioBackendTest, MicrophoneFileIsConvertedThenFollowedBySilenceOrNoise) {
    const std::string dir = testenv::makeScratchDir("mic");
    // One second of a 440 Hz tone at 44.1 kHz in stereo.
    const std::string tone = dir + "/tone.wav";
    // With vol 0.5, the peak is near half of full scale, 16384, which the check below expects
    // after conversion.
    audiotest::run("sox -n -r 44100 -c 2 -b 16 " + audiotest::quoted(tone) + " synth 1 sine 440 vol 0.5");

    for (int noiseFloor : {0, 300}) {
        SCOPED_TRACE(noiseFloor);
        VirtualAudioBackend::Config config;
        config.microphoneFile = tone;
        config.noiseFloor = noiseFloor;
        Rig rig(config);
        Listener listener;
        listener.queue->start();
        rig.loop.runFor(2.0);
        // Listening that starts at the device's creation hears the file from frame 0.
        ASSERT_EQ(listener.firstFrame, 0);
        ASSERT_GT(listener.heard.size(), 20000u);

        // The first second is the tone at 11025 Hz: 440 cycles, 880 sign changes.
        int crossings = 0;
        // 200 frames at each end are skipped, keeping the edges of the conversion out of the
        // count: 880 x 10625 / 11025 is about 848 changes, allowed to be off by 4.
        for (size_t i = 200; i < 11025 - 200; ++i)
            crossings += (listener.heard[i - 1] < 0) != (listener.heard[i] < 0);
        EXPECT_NEAR(crossings, 880 * (11025 - 400) / 11025.0, 4);
        const int16_t peak = *std::max_element(listener.heard.begin(), listener.heard.begin() + 11025);
        EXPECT_NEAR(peak, 16384, 600);

        // After it: silence, or noise no louder than the floor.
        const auto after = listener.heard.begin() + 11200;
        // The loudest sample by magnitude, searched from frame 11200, a margin past the tone's
        // 11025 frames.
        const auto loudest = std::max_element(after, listener.heard.end(),
                                              [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
        if (noiseFloor == 0) {
            EXPECT_EQ(*loudest, 0);
        } else {
            EXPECT_LE(std::abs(*loudest), noiseFloor);
            // Noise must also reach above half the floor, so it has to be present and not merely
            // quiet.
            EXPECT_GT(std::abs(*loudest), noiseFloor / 2);
        }
    }
}

TEST(VirtualAudioBackendTest, MicrophoneCanBeUnpluggedAndStartsCanBeMadeToFail) {
    VirtualAudioBackend::Config config;
    config.noiseFloor = 100;
    Rig rig(config);
    std::vector<bool> changes;
    // Every availability report is collected in order; the repeated false below must add none.
    rig.backend->setInputAvailabilityListener([&](bool available) { changes.push_back(available); });

    Listener listener;
    listener.queue->start();
    rig.loop.runFor(0.5);
    const size_t heardBefore = listener.heard.size();
    EXPECT_GT(heardBefore, 0u);

    rig.backend->setInputAvailable(false);
    rig.backend->setInputAvailable(false); // no change, no report
    rig.loop.runFor(0.5);
    EXPECT_EQ(listener.heard.size(), heardBefore); // a running queue hears nothing more
    EXPECT_FALSE(rig.backend->inputAvailable());
    std::unique_ptr<AudioQueue> another;
    EXPECT_EQ(AudioQueue::newInput(
                  kDeviceFormat, [](AudioQueue&, AudioQueueBuffer*, uint32_t) {}, another),
              plat::kAudioDeviceUnavailableError);
    listener.queue->stop(true);
    // After the stop, starting again while unplugged fails with the same status as creating a new
    // input queue.
    EXPECT_EQ(listener.queue->start(), plat::kAudioDeviceUnavailableError);

    rig.backend->setInputAvailable(true);
    // Only two reports: the repeated false changed nothing.
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));

    // The next two input starts fail with the given status, and the third is left to succeed.
    rig.backend->failNextStarts(AudioDirection::Input, 2, plat::kAudioQueueCannotStartError);
    EXPECT_EQ(listener.queue->start(), plat::kAudioQueueCannotStartError);
    EXPECT_EQ(listener.queue->start(), plat::kAudioQueueCannotStartError);
    // The stop while unplugged emptied the queue, so its buffers go back before the start that
    // succeeds.
    listener.enqueueAll();
    EXPECT_EQ(listener.queue->start(), 0);
    rig.loop.runFor(0.5);
    EXPECT_GT(listener.heard.size(), heardBefore);

    VirtualAudioBackend::Config noMicrophone;
    noMicrophone.inputAvailable = false;
    std::unique_ptr<VirtualAudioBackend> deaf;
    std::string error;
    // A device made with its microphone absent is still created; only its availability tells of
    // it.
    ASSERT_EQ(VirtualAudioBackend::create(noMicrophone, deaf, error), 0);
    EXPECT_FALSE(deaf->inputAvailable());
}

TEST(VirtualAudioBackendTest, UnusableMicrophoneFilesGiveOneErrorNamingTheFile) {
    const std::string dir = testenv::makeScratchDir("bad");
    const std::string garbage = dir + "/garbage.wav";
    // 3000 copies of one byte, with no sound file header at all.
    std::ofstream(garbage) << std::string(3000, '\x5a');
    const std::string truncated = dir + "/truncated.wav";
    // A RIFF header that ends just after the id of its format chunk.
    std::ofstream(truncated) << "RIFF\x24\x00\x00\x00WAVEfmt ";
    const std::string empty = dir + "/empty.wav";
    std::ofstream{empty};
    // A readable sound file, then made unreadable by clearing every permission bit.
    const std::string locked = audiotest::makeWav(dir, "locked", std::vector<int16_t>(100, 7));
    ::chmod(locked.c_str(), 0);

    struct Case {
        const char* name;
        std::string path;
        OSStatus expected; // 0: any non-zero status
    };
    const Case cases[] = {
        {"missing", dir + "/nothing-here.wav", plat::kAudioFileNotFoundError},
        {"in a missing folder", dir + "/no/such/dir.wav", plat::kAudioFileNotFoundError},
        {"not a sound file", garbage, plat::kAudioFileUnsupportedTypeError},
        {"cut off in its header", truncated, 0},
        {"empty", empty, 0},
        {"a folder", dir, plat::kAudioFileUnsupportedTypeError},
        {"unreadable", locked, plat::kAudioFilePermissionError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "unreadable" && ::geteuid() == 0) continue; // root reads anything
        VirtualAudioBackend::Config config;
        config.microphoneFile = c.path;
        std::unique_ptr<VirtualAudioBackend> backend;
        std::string error;
        const OSStatus status = VirtualAudioBackend::create(config, backend, error);
        EXPECT_NE(status, 0);
        if (c.expected != 0) {
            EXPECT_EQ(status, c.expected);
        }
        // On every failure the backend pointer stays empty.
        EXPECT_FALSE(backend);
        // The error must name the path inside double quotes and fit on one line.
        EXPECT_NE(error.find("\"" + c.path + "\""), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }

    VirtualAudioBackend::Config config;
    config.speakerFile = dir + "/no/such/dir/out.wav";
    std::unique_ptr<VirtualAudioBackend> backend;
    std::string error;
    EXPECT_NE(VirtualAudioBackend::create(config, backend, error), 0);
    // A speaker file in a missing folder also fails creation; this error must name the path,
    // though quotes are not checked.
    EXPECT_NE(error.find(config.speakerFile), std::string::npos) << error;
}

// A WAV header with any numbers in it, then `dataBytes` bytes of silence; a large file is
// left sparse, so it costs no disk.
std::string wavClaiming(const std::string& path, uint32_t rate, uint16_t channels, uint64_t dataBytes) {
    // Every number is appended low byte first, so the header is little-endian throughout.
    std::string h = "RIFF";
    auto u32 = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h += static_cast<char>(v >> (8 * i));
    };
    auto u16 = [&h](uint16_t v) {
        h += static_cast<char>(v);
        h += static_cast<char>(v >> 8);
    };
    // The RIFF size counts the 36 header bytes after it plus the data, capped at the largest
    // 32-bit value.
    u32(static_cast<uint32_t>(std::min<uint64_t>(36 + dataBytes, 0xffffffffu)));
    h += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(channels);
    u32(rate);
    // Byte rate and block align follow from 16-bit samples: 44100 Hz in stereo would give 176400
    // and 4.
    u32(rate * channels * 2u);
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    h += "data";
    // The data size is cut to 32 bits; the largest case below, two hours at 8 kHz mono, is
    // 115200000 bytes and fits.
    u32(static_cast<uint32_t>(dataBytes));
    std::ofstream(path, std::ios::binary) << h;
    // Truncating to a larger size extends the file with zeros, giving the silent data without
    // writing it.
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(h.size() + dataBytes)), 0);
    return path;
}

// Only what a microphone can give: a rate of 8 to 192 kHz, at most 8 channels, at most an
// hour. A tiny file at 1 Hz or a header claiming 134 MHz once cost gigabytes to convert.
TEST(VirtualAudioBackendTest, MicrophoneFilesOutsideWhatAMicrophoneGivesAreRefusedByName) {
    const std::string dir = testenv::makeScratchDir("bounds");
    struct Case {
        const char* name;
        uint32_t rate;
        uint16_t channels;
        double seconds;
        OSStatus expected;
        const char* says;
    };
    // The accepted cases sit exactly on the bounds (8000 Hz, 192000 Hz with 8 channels, 59
    // minutes), so the bounds themselves are allowed.
    const Case cases[] = {
        {"200 KB at 1 Hz", 1, 1, 100000, plat::kAudioFormatUnsupportedError, "sample rate of 1 Hz"},
        {"a header claiming 134 MHz", 134217728, 1, 0.001, plat::kAudioFormatUnsupportedError,
         "134217728 Hz"},
        {"just below 8 kHz", 7999, 1, 1, plat::kAudioFormatUnsupportedError, "7999 Hz"},
        {"just above 192 kHz", 192001, 1, 1, plat::kAudioFormatUnsupportedError, "192001 Hz"},
        {"nine channels", 11025, 9, 1, plat::kAudioFormatUnsupportedError, "9 channels"},
        {"two hours", 8000, 1, 7200, plat::kAudioFileInvalidFileError, "longer than 60 minutes"},
        {"8 kHz", 8000, 1, 1, 0, nullptr},
        {"192 kHz in eight channels", 192000, 8, 1, 0, nullptr},
        {"59 minutes", 8000, 1, 59 * 60, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualAudioBackend::Config config;
        config.microphoneFile = wavClaiming(dir + "/" + c.name + ".wav", c.rate, c.channels,
                                            static_cast<uint64_t>(c.seconds * c.rate) * c.channels * 2);
        std::unique_ptr<VirtualAudioBackend> backend;
        std::string error;
        // Accepted files must give status 0, and refused ones their case's own status.
        EXPECT_EQ(VirtualAudioBackend::create(config, backend, error), c.expected) << error;
        if (c.says) {
            EXPECT_NE(error.find("\"" + config.microphoneFile + "\""), std::string::npos) << error;
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
}

// The file is read as the timeline reaches it: listening that starts late hears the file
// from where the timeline is, converted or not, as continuous sound.
TEST(VirtualAudioBackendTest, ListeningThatStartsLateHearsTheFileFromWhereTheTimelineIs) {
    const std::string dir = testenv::makeScratchDir("late");
    {
        SCOPED_TRACE("already 11025 Hz mono");
        VirtualAudioBackend::Config config;
        config.microphoneFile = audiotest::makeRamp(dir, 3.0, 1000);
        Rig rig(config);
        rig.loop.runFor(1.3);
        Listener listener;
        listener.queue->start();
        rig.loop.runFor(1.0);
        // Listening began after 1.3 s, around frame 14332, so its first frame lies past 13000.
        ASSERT_GT(listener.firstFrame, 13000);
        ASSERT_GT(listener.heard.size(), 8000u);
        // Each sample must equal its timeline frame modulo 1000, so a gap, a repeat or a restart
        // at the file's beginning would show.
        for (size_t i = 0; i < listener.heard.size(); ++i)
            ASSERT_EQ(listener.heard[i], (listener.firstFrame + int64_t(i)) % 1000) << i;
    }
    {
        SCOPED_TRACE("44.1 kHz stereo, resampled");
        // 1.5 s at 440 Hz, then 1.5 s at 880 Hz.
        const std::string low = dir + "/low.wav", high = dir + "/high.wav", both = dir + "/both.wav";
        audiotest::run("sox -n -r 44100 -c 2 -b 16 " + audiotest::quoted(low) +
                       " synth 1.5 sine 440 vol 0.5");
        audiotest::run("sox -n -r 44100 -c 2 -b 16 " + audiotest::quoted(high) +
                       " synth 1.5 sine 880 vol 0.5");
        audiotest::run("sox " + audiotest::quoted(low) + " " + audiotest::quoted(high) + " " +
                       audiotest::quoted(both));
        VirtualAudioBackend::Config config;
        config.microphoneFile = both;
        Rig rig(config);
        rig.loop.runFor(1.0);
        Listener listener;
        listener.queue->start();
        rig.loop.runFor(2.5);
        // The switch is at 1.5 s, timeline frame 16537, counted here from the first frame heard.
        const int64_t switchAt = int64_t(1.5 * 11025) - listener.firstFrame;
        ASSERT_GT(switchAt, 2000);
        ASSERT_GT(int64_t(listener.heard.size()), switchAt + 12000);
        auto crossings = [&](int64_t from, int64_t to) {
            int n = 0;
            for (int64_t i = from + 1; i < to; ++i)
                n += (listener.heard[size_t(i - 1)] < 0) != (listener.heard[size_t(i)] < 0);
            return n;
        };
        // 880 and 1760 sign changes a second, counted away from the switch.
        EXPECT_NEAR(crossings(100, switchAt - 100), 880.0 * (switchAt - 200) / 11025, 4);
        EXPECT_NEAR(crossings(switchAt + 100, switchAt + 11100), 1760.0 * 11000 / 11025, 4);
    }
}

} // namespace
