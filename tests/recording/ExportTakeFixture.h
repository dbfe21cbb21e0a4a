#pragma once
// A take recorded on the virtual clock the way the program records one, for the video
// export's tests: a background, a character walking on layer 1, a tone as the sound.
#include "recording/AnimRecording.h"

#include "audio/ConvertAudio/ConvertAudioUtils.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageCodec.h"
#include "tests/recording/AviBytes.h"
#include "tests/support/ProgramState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace exportfixture {

namespace fs = std::filesystem;

inline constexpr double kStart = 1000.0;

inline std::vector<uint8_t> readAll(const std::string& path) {
    return avibytes::readAll(path);
}

// A full-screen background: bands of dark, middle and light grey (where full and video
// range differ most), gently shaded, tinted by `shade`.
inline plat::Image background(int width, int height, int shade) {
    static const int levels[] = {40, 100, 170, 215};
    plat::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int grey = levels[y * 4 / height] + x / 32;
            image.mutablePixels()[y * width + x] = plat::packPixel(
                {uint8_t(grey), uint8_t(grey), uint8_t(std::min(255, grey + shade * 10)), 255});
        }
    return image;
}

// A round character: an opaque disc on a transparent square.
inline plat::Image character(int size) {
    plat::Image image(size, size);
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (std::hypot(x + 0.5 - r, y + 0.5 - r) < r - 1)
                image.mutablePixels()[y * size + x] = plat::packPixel({230, 40, 90, 255});
    return image;
}

// A take made as the program makes one: events on the shared take's clock, the loudspeaker's
// sound appended as it plays, then the stop.
struct ExportTake {
    testenv::ProgramState main{{.start = kStart}};
    std::string bundle = testenv::makeScratchDir("bundle");
    std::string backgroundPath;
    std::string characterPath;

    explicit ExportTake(bool mp4 = true) {
        ConvertAudioUtils::SetEncodersHidden(!mp4);
        plat::Paths::ensureDocumentsDirectory(); // as the program does at its start
        fs::create_directories(bundle + "/backgrounds");
        backgroundPath = bundle + "/backgrounds/membrane.jpg";
        plat::writeJpegFile(background(320, 480, 0), backgroundPath, 0.9);
        characterPath = bundle + "/bacterium.png";
        plat::writePngFile(character(64), characterPath);
    }
    AnimRecording& take() { return AnimRecording::sharedRecording(); }
    void at(double clock) { main.loop().runUntil(kStart + clock); }
    void start() { take().startRecording(); }
    void base(double clock, const std::string& path) {
        at(clock);
        take().addImage(path);
    }
    void layer(double clock, int32_t index, std::optional<std::string> path, plat::Point position) {
        at(clock);
        take().addImageAtLayer(std::move(path), index, position, 1.0f);
    }
    // A 300 Hz tone for the whole take, appended at its start as a queued sound is.
    void sound(double seconds) {
        std::vector<int16_t> tone(size_t(seconds * 11025));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = int16_t(6000 * std::sin(2 * M_PI * 300 * i / 11025.0));
        take().addAudio(tone.data(), int32_t(tone.size()));
    }
    void stopAt(double clock) {
        at(clock);
        take().markRecordingStop();
        take().stopRecording("");
    }
    // A take of `seconds` from now over the background, a character walking on layer 1.
    void record(double seconds) {
        const double from = main.now() - kStart;
        start();
        base(from, backgroundPath);
        sound(seconds);
        for (double t = 0.2; t < seconds; t += 0.5)
            layer(from + t, 1, characterPath, {20 + t * 10, 100 + t * 5});
        stopAt(from + seconds);
    }
};

struct Progress : ConvertProgressReceiver {
    std::vector<float> values;
    void updateConvertProgress(float progress) override {
        EXPECT_TRUE(plat::RunLoop::main().isLoopThread());
        values.push_back(progress);
    }
};

} // namespace exportfixture
