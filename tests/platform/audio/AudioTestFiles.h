#pragma once
// Fixture files for the audio tests: raw 16-bit samples written and read directly,
// turned into WAV files (or other formats) by sox, and WAV files read back through
// AudioFile (itself checked against sox).
#include "platform/audio/AudioFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace audiotest {

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

inline void writeRaw(const std::string& path, const std::vector<int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 2));
}

inline std::vector<int16_t> readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(samples.size() * 2),
              reinterpret_cast<char*>(samples.data()));
    return samples;
}

// The samples as an 11025 Hz mono 16-bit WAV file made by sox.
inline std::string makeWav(const std::string& dir, const std::string& name,
                           const std::vector<int16_t>& samples) {
    const std::string raw = dir + "/" + name + ".raw";
    const std::string wav = dir + "/" + name + ".wav";
    writeRaw(raw, samples);
    run("sox -t raw -r 11025 -e signed -b 16 -c 1 " + quoted(raw) + " " + quoted(wav));
    return wav;
}

// A mono 16-bit file's samples.
inline std::vector<int16_t> readMono(const std::string& path) {
    std::unique_ptr<plat::AudioFile> file;
    EXPECT_EQ(plat::AudioFile::openForReading(path, file), 0) << path;
    if (!file) return {};
    int64_t packets = 0;
    file->getPacketCount(packets);
    std::vector<int16_t> samples(static_cast<size_t>(packets));
    auto count = static_cast<uint32_t>(packets);
    file->readPackets(0, count, samples.data());
    return samples;
}

} // namespace audiotest
