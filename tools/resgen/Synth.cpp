#include "Synth.h"

#include "Paint.h"

#include <algorithm>
#include <cmath>

namespace resgen {
namespace {

constexpr double kDt = 1.0 / kSynthRate;

// Two-pole resonator with unity gain at 0 Hz.
class Resonator {
  public:
    Resonator(double frequency, double bandwidth) { set(frequency, bandwidth); }
    void set(double frequency, double bandwidth) {
        c_ = -std::exp(-2 * kPi * bandwidth * kDt);
        b_ = 2 * std::exp(-kPi * bandwidth * kDt) * std::cos(2 * kPi * frequency * kDt);
        a_ = 1 - b_ - c_;
    }
    double run(double x) {
        double y = a_ * x + b_ * y1_ + c_ * y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

  private:
    double a_ = 0, b_ = 0, c_ = 0, y1_ = 0, y2_ = 0;
};

// One-pole high-pass, to take the rumble out of noise.
class HighPass {
  public:
    explicit HighPass(double cutoff) : k_(std::exp(-2 * kPi * cutoff * kDt)) {}
    double run(double x) {
        double y = k_ * (y_ + x - x_);
        x_ = x;
        y_ = y;
        return y;
    }

  private:
    double k_, x_ = 0, y_ = 0;
};

size_t toIndex(double seconds) {
    return size_t(std::max(0.0, seconds) * kSynthRate);
}

void normalise(std::vector<double>& part, double peak) {
    double top = 0;
    for (double v : part)
        top = std::max(top, std::fabs(v));
    if (top > 0)
        for (double& v : part)
            v *= peak / top;
}

double envelope(double t, double duration, double attack, double release) {
    if (t < 0 || t > duration) return 0;
    double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    double r = release > 0 ? std::min(1.0, (duration - t) / release) : 1.0;
    return smoothstep(a) * smoothstep(r);
}

} // namespace

Track::Track(double seconds) : samples_(toIndex(seconds)), rng_(uint64_t(seconds * 1000) + 17) {}

void Track::mix(const std::vector<double>& part, double start, double gain) {
    size_t offset = toIndex(start);
    for (size_t i = 0; i < part.size() && offset + i < samples_.size(); ++i)
        samples_[offset + i] += gain * part[i];
}

void Track::addSyllable(const Syllable& s) {
    const double total = s.breathLead + s.duration + 0.05;
    std::vector<double> out(toIndex(total));
    Resonator f1(s.vowel.formants[0], 90), f2(s.vowel.formants[1], 120), f3(s.vowel.formants[2], 180),
        f4(3900, 300);
    Resonator k(2200, 600);
    HighPass breathFilter(500);
    double phase = 0, prevPulse = 0, periodJitter = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        double t = n * kDt;
        double tv = t - s.breathLead; // time into the voiced part
        double progress = clamp01(tv / s.duration);
        double f0 = s.f0Peak > 0 ? (progress < 0.5 ? lerp(s.f0Start, s.f0Peak, smoothstep(progress * 2))
                                                   : lerp(s.f0Peak, s.f0End, smoothstep(progress * 2 - 1)))
                                 : lerp(s.f0Start, s.f0End, progress);
        if (s.vibratoHz > 0) f0 *= 1 + s.vibratoDepth * std::sin(2 * kPi * s.vibratoHz * t);
        f0 *= 1 + periodJitter;
        phase += f0 * kDt;
        if (phase >= 1) {
            phase -= 1;
            periodJitter = s.jitter * rng_.signedUnit();
        }
        // Rosenberg-like glottal pulse, differentiated for the radiation at the lips.
        double pulse = phase < 0.6 ? std::pow(std::sin(kPi * phase / 0.6), 2) : 0.0;
        double voice = (pulse - prevPulse) * kSynthRate / std::max(f0, 50.0);
        prevPulse = pulse;
        double voicedEnv = envelope(tv, s.duration, 0.012, std::min(0.05, s.duration * 0.4));
        if (s.tremoloHz > 0)
            voicedEnv *= 0.35 + 0.65 * std::pow(0.5 + 0.5 * std::sin(2 * kPi * s.tremoloHz * t), 2);
        double breathEnv = envelope(t, s.breathLead + s.duration * 0.5, 0.01, s.duration * 0.5);
        double noise = breathFilter.run(rng_.signedUnit());
        double excitation = voice * voicedEnv * 0.25 +
                            noise * (breathEnv * (tv < 0 ? 1.6 : 0.0) + s.aspiration * 1.2 * voicedEnv);
        double y = f4.run(f3.run(f2.run(f1.run(excitation))));
        if (s.plosive > 0) {
            double tk = t - (s.breathLead - 0.015);
            if (tk >= 0 && tk < 0.02) y += s.plosive * k.run(rng_.signedUnit()) * std::exp(-tk / 0.004) * 4;
        }
        out[n] = y;
    }
    normalise(out, 1.0);
    mix(out, s.start - s.breathLead, s.gain);
}

void Track::addTone(double start, double duration, double f0, double f1, double gain, double attack,
                    double decay, double vibratoHz, double vibratoDepth, bool bright) {
    std::vector<double> out(toIndex(duration));
    double phase = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        double t = n * kDt;
        double f = f0 * std::pow(f1 / f0, t / duration);
        if (vibratoHz > 0) f *= 1 + vibratoDepth * std::sin(2 * kPi * vibratoHz * t);
        phase += f * kDt;
        double p = 2 * kPi * phase;
        double wave = bright ? std::sin(p) + 0.45 * std::sin(2 * p) + 0.2 * std::sin(3 * p) : std::sin(p);
        double env = (attack > 0 ? smoothstep(t / attack) : 1.0) * std::exp(-t / decay) *
                     smoothstep((duration - t) / 0.01);
        out[n] = wave * env;
    }
    normalise(out, 1.0);
    mix(out, start, gain);
}

void Track::addBoing(double start, double base, double gain) {
    const double duration = 0.5;
    std::vector<double> out(toIndex(duration));
    double phase = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        double t = n * kDt;
        double f = base * (1 + 1.2 * std::exp(-t / 0.04)) *
                   (1 + 0.12 * std::exp(-t / 0.25) * std::sin(2 * kPi * 14 * t));
        phase += f * kDt;
        double p = 2 * kPi * phase;
        double wave = std::sin(p) + 0.3 * std::sin(2 * p + 0.5) + 0.12 * std::sin(3 * p);
        out[n] = wave * smoothstep(t / 0.005) * std::exp(-t / 0.16) * smoothstep((duration - t) / 0.02);
    }
    normalise(out, 1.0);
    mix(out, start, gain);
}

void Track::addNoise(double start, double duration, double centre, double bandwidth, double gain,
                     double attack, double decay) {
    std::vector<double> out(toIndex(duration));
    Resonator band(centre, bandwidth), band2(centre, bandwidth);
    for (size_t n = 0; n < out.size(); ++n) {
        double t = n * kDt;
        double env = (attack > 0 ? smoothstep(t / attack) : 1.0) * std::exp(-t / decay) *
                     smoothstep((duration - t) / 0.005);
        out[n] = band2.run(band.run(rng_.signedUnit())) * env;
    }
    normalise(out, 1.0);
    mix(out, start, gain);
}

void Track::addCrackle(double start, double duration, double gain) {
    std::vector<double> out(toIndex(duration + 0.01));
    Resonator body(2600, 1500);
    HighPass hp(900);
    size_t next = 0;
    double level = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        double t = n * kDt;
        if (n >= next && t < duration) {
            // A new grain: random strength, random gap; denser and louder at the start.
            level = rng_.range(0.3, 1.0) * (1.1 - t / duration);
            next = n + size_t(rng_.range(0.0015, 0.006) * kSynthRate);
        }
        level *= 0.985;
        out[n] = body.run(hp.run(rng_.signedUnit() * level));
    }
    normalise(out, 1.0);
    mix(out, start, gain);
}

void Track::addPop(double start, double gain) {
    const double duration = 0.3;
    std::vector<double> out(toIndex(duration));
    HighPass hp(1200);
    Resonator snap(1800, 2500);
    double phase = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        double t = n * kDt;
        double crack = snap.run(hp.run(rng_.signedUnit())) * std::exp(-t / 0.012) * 2.2;
        double f = 45 + 130 * std::exp(-t / 0.03);
        phase += f * kDt;
        double thump = std::sin(2 * kPi * phase) * std::exp(-t / 0.07) * smoothstep(t / 0.002);
        out[n] = crack + 0.8 * thump;
    }
    normalise(out, 1.0);
    mix(out, start, gain);
}

void Track::addBloop(double start, double f0, double f1, double gain) {
    const double duration = 0.09;
    std::vector<double> out(toIndex(duration));
    double phase = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        double t = n * kDt;
        double f = f0 * std::pow(f1 / f0, std::min(1.0, t / 0.05));
        phase += f * kDt;
        out[n] = std::sin(2 * kPi * phase) * smoothstep(t / 0.004) * std::exp(-t / 0.03);
    }
    normalise(out, 1.0);
    mix(out, start, gain);
}

std::vector<float> Track::render(double peak) const {
    // Windowed-sinc low-pass at 4.8 kHz, then every fourth sample.
    constexpr int kDecimate = kSynthRate / kOutputRate;
    constexpr int kTaps = 127;
    constexpr double kCutoff = 4800.0 / kSynthRate;
    std::array<double, kTaps> taps{};
    double sum = 0;
    for (int i = 0; i < kTaps; ++i) {
        double x = i - (kTaps - 1) / 2.0;
        double sinc = x == 0 ? 2 * kCutoff : std::sin(2 * kPi * kCutoff * x) / (kPi * x);
        double window =
            0.42 - 0.5 * std::cos(2 * kPi * i / (kTaps - 1)) + 0.08 * std::cos(4 * kPi * i / (kTaps - 1));
        taps[i] = sinc * window;
        sum += taps[i];
    }
    std::vector<double> out(samples_.size() / kDecimate);
    for (size_t k = 0; k < out.size(); ++k) {
        double acc = 0;
        long centre = long(k) * kDecimate;
        for (int i = 0; i < kTaps; ++i) {
            long j = centre + i - (kTaps - 1) / 2;
            if (j >= 0 && j < long(samples_.size())) acc += taps[i] * samples_[size_t(j)];
        }
        out[k] = acc / sum;
    }
    // Remove any offset, fade the ends, scale.
    double mean = 0;
    for (double v : out)
        mean += v;
    mean /= double(std::max<size_t>(1, out.size()));
    const size_t fade = kOutputRate / 200;
    for (size_t k = 0; k < out.size(); ++k) {
        out[k] -= mean;
        double edge = std::min(k, out.size() - 1 - k);
        if (edge < fade) out[k] *= smoothstep(edge / double(fade));
    }
    normalise(out, peak);
    return std::vector<float>(out.begin(), out.end());
}

} // namespace resgen
