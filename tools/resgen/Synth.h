#pragma once
// A small synthesiser for the characters' sounds: a formant voice (a glottal pulse
// train through vocal-tract resonances, with breath noise) for laughs and hums, and
// tones, noise bursts and clicks for pops, boings and munching. Everything is made
// at 44.1 kHz and filtered down to the 11025 Hz the mixing player uses.
#include "Rng.h"

#include <array>
#include <vector>

namespace resgen {

constexpr int kSynthRate = 44100;
constexpr int kOutputRate = 11025;

struct Vowel {
    std::array<double, 3> formants; // Hz
    static Vowel a() { return {{1000, 1550, 3100}}; }
    static Vowel deepA() { return {{850, 1300, 2800}}; }
    static Vowel e() { return {{700, 2400, 3300}}; }
    static Vowel i() { return {{380, 2900, 3600}}; }
    static Vowel o() { return {{600, 1000, 2900}}; }
    static Vowel u() { return {{400, 900, 2700}}; }
    static Vowel m() { return {{280, 1250, 2600}}; } // hummed with closed lips
};

struct Syllable {
    double start = 0, duration = 0.1; // voiced part, seconds
    double f0Start = 400, f0End = 360;
    double f0Peak = 0; // > 0: the pitch rises to this half way through
    Vowel vowel = Vowel::a();
    double breathLead = 0.03; // the "h" before the voice
    double aspiration = 0.25; // breath mixed into the voice
    double jitter = 0;        // random pitch wobble per period (fraction)
    double vibratoHz = 0, vibratoDepth = 0;
    double tremoloHz = 0; // amplitude flutter (a tongue trill)
    double plosive = 0;   // a "k" click before the vowel
    double gain = 1;      // peak of this syllable
};

class Track {
  public:
    explicit Track(double seconds);
    double seconds() const { return double(samples_.size()) / kSynthRate; }

    void addSyllable(const Syllable& s);
    // A tone gliding from f0 to f1 (Hz) with a rise and an exponential decay.
    void addTone(double start, double duration, double f0, double f1, double gain, double attack,
                 double decay, double vibratoHz = 0, double vibratoDepth = 0, bool bright = false);
    // A springy boing: a pitch that drops from high and wobbles.
    void addBoing(double start, double base, double gain);
    // Filtered noise with an attack and exponential decay.
    void addNoise(double start, double duration, double centre, double bandwidth, double gain, double attack,
                  double decay);
    // A short dense crackle (a crunchy bite).
    void addCrackle(double start, double duration, double gain);
    // A balloon pop: a sharp crack and a falling thump.
    void addPop(double start, double gain);
    // A quick rising bloop (a bubble or a gulp).
    void addBloop(double start, double f0, double f1, double gain);

    // Filters down to the output rate, fades the ends and scales the peak.
    std::vector<float> render(double peak) const;

  private:
    void mix(const std::vector<double>& part, double start, double gain);
    std::vector<double> samples_;
    Rng rng_;
};

} // namespace resgen
