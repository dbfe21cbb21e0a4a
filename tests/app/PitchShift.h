#pragma once
// How far a sound is shifted up against another: both long-term spectra on a semitone
// scale, and the correlation of their shapes for every shift. A voice transposed by a
// factor f moves its harmonics and formants by 12 log2(f) semitones, so the correlation
// peaks there; a chorus of two transposed voices peaks at both.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace pitchshift {

constexpr double kRate = 11025.0;
constexpr int kFrame = 2048;
constexpr int kBinsPerSemitone = 4;
constexpr double kLowHz = 80.0;
constexpr double kHighHz = 4000.0;

inline void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

inline int binCount() {
    return int(std::floor(12.0 * kBinsPerSemitone * std::log2(kHighHz / kLowHz)));
}

// Power in dB per semitone bin, averaged over the Hann-windowed frames of samples [from, to).
inline std::vector<double> spectrum(const std::vector<int16_t>& s, long from, long to) {
    std::vector<double> power(size_t(binCount()), 1e-9);
    std::vector<std::complex<double>> frame(kFrame);
    for (long start = from; start + kFrame <= to; start += kFrame / 2) {
        for (int i = 0; i < kFrame; ++i)
            frame[size_t(i)] = double(s[size_t(start + i)]) * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFrame));
        fft(frame);
        for (int k = 1; k < kFrame / 2; ++k) {
            const double hz = k * kRate / kFrame;
            if (hz < kLowHz || hz >= kHighHz) continue;
            const int bin = int(12.0 * kBinsPerSemitone * std::log2(hz / kLowHz));
            if (bin < binCount()) power[size_t(bin)] += std::norm(frame[size_t(k)]);
        }
    }
    // Low bins hold fewer FFT lines; the shape per line is what moves with the pitch.
    std::vector<double> lines(power.size(), 0.0);
    for (int k = 1; k < kFrame / 2; ++k) {
        const double hz = k * kRate / kFrame;
        if (hz < kLowHz || hz >= kHighHz) continue;
        const int bin = int(12.0 * kBinsPerSemitone * std::log2(hz / kLowHz));
        if (bin < binCount()) lines[size_t(bin)] += 1.0;
    }
    std::vector<double> db(power.size());
    for (size_t i = 0; i < power.size(); ++i)
        db[i] = 10.0 * std::log10(power[i] / std::max(1.0, lines[i]));
    // Bins without an FFT line of their own take their neighbour's value.
    for (size_t i = 1; i < db.size(); ++i)
        if (lines[i] == 0.0) db[i] = db[i - 1];
    return db;
}

// Correlation of the shapes of `lower` and `higher` when `higher` is read `shift`
// semitones up, for shifts from 0 to maxShift semitones in 1/kBinsPerSemitone steps.
inline std::vector<double> correlation(const std::vector<double>& lower, const std::vector<double>& higher,
                                       double maxShift) {
    std::vector<double> result;
    const int maxBins = int(maxShift * kBinsPerSemitone);
    for (int shift = 0; shift <= maxBins; ++shift) {
        const size_t n = lower.size() - size_t(shift);
        double ma = 0, mb = 0;
        for (size_t i = 0; i < n; ++i)
            ma += lower[i], mb += higher[i + size_t(shift)];
        ma /= double(n), mb /= double(n);
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < n; ++i) {
            const double a = lower[i] - ma, b = higher[i + size_t(shift)] - mb;
            ab += a * b, aa += a * a, bb += b * b;
        }
        result.push_back(ab / std::sqrt(aa * bb));
    }
    return result;
}

inline double semitones(double factor) {
    return 12.0 * std::log2(factor);
}

// The correlation at a shift in semitones (nearest step).
inline double at(const std::vector<double>& curve, double shift) {
    const size_t i = size_t(std::lround(shift * kBinsPerSemitone));
    return i < curve.size() ? curve[i] : 0.0;
}

} // namespace pitchshift
