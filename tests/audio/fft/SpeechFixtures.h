#pragma once
// Sound fixtures for the speech processor's tests: speech spoken by espeak-ng and tones
// made by sox, shaped by sox to the microphone's format (11025 Hz mono 16-bit), read
// back with libsndfile; and a pitch measurement (Goertzel scan).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace speechfixtures {

constexpr int kRate = 11025;
constexpr int kMicBuffer = 1103;

inline void run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    if (status != 0) throw std::runtime_error("command failed: " + command);
}

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Spoken text at 11025 Hz mono with `lead` and `tail` seconds of silence around it and,
// when noiseDb is given, pink noise at that level underneath (a room's background).
inline std::string makeSpeech(const std::string& dir, const std::string& name, const std::string& text,
                              double lead, double tail, double noiseDb = 0.0) {
    const std::string raw = dir + "/" + name + ".raw.wav";
    const std::string shaped = dir + "/" + name + ".shaped.wav";
    const std::string out = dir + "/" + name + ".wav";
    run("espeak-ng -s 150 -w " + quoted(raw) + " " + quoted(text));
    run("sox " + quoted(raw) + " -r 11025 -c 1 -b 16 " + quoted(shaped) + " pad " + std::to_string(lead) +
        " " + std::to_string(tail));
    if (noiseDb < 0.0) {
        const std::string noise = dir + "/" + name + ".noise.wav";
        run("sox " + quoted(shaped) + " " + quoted(noise) + " synth pinknoise vol " +
            std::to_string(noiseDb) + " dB");
        run("sox -m -v 1 " + quoted(shaped) + " -v 1 " + quoted(noise) + " -b 16 " + quoted(out));
    } else {
        run("mv " + quoted(shaped) + " " + quoted(out));
    }
    return out;
}

// A sine of `hz` at `amplitude` (0..1) lasting `seconds`, with silence around it.
inline std::string makeTone(const std::string& dir, const std::string& name, double hz, double seconds,
                            double amplitude, double lead, double tail) {
    const std::string out = dir + "/" + name + ".wav";
    run("sox -n -r 11025 -c 1 -b 16 " + quoted(out) + " synth " + std::to_string(seconds) + " sine " +
        std::to_string(hz) + " vol " + std::to_string(amplitude) + " pad " + std::to_string(lead) + " " +
        std::to_string(tail));
    return out;
}

inline std::vector<int16_t> readWav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    std::vector<int16_t> samples(static_cast<size_t>(info.frames));
    const sf_count_t got = sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    if (info.samplerate != kRate || info.channels != 1 || got != info.frames)
        throw std::runtime_error("unexpected format in " + path);
    return samples;
}

// Power of `hz` in the samples (Goertzel).
inline double goertzelPower(const float* samples, size_t n, double hz) {
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The strongest frequency between lowHz and highHz, in 0.5 Hz steps.
inline double dominantFrequency(const float* samples, size_t n, double lowHz, double highHz) {
    double best = lowHz, bestPower = -1.0;
    for (double hz = lowHz; hz <= highHz; hz += 0.5) {
        const double power = goertzelPower(samples, n, hz);
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

} // namespace speechfixtures
