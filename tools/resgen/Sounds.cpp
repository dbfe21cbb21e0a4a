#include "Sounds.h"

#include "Synth.h"

#include <cmath>

namespace resgen {
namespace {

// Peak level of every effect: leaves headroom for several characters mixed together.
constexpr double kPeak = 0.6;

Syllable voiced(double start, double duration, double f0Start, double f0End, Vowel vowel, double gain) {
    Syllable s;
    s.start = start;
    s.duration = duration;
    s.f0Start = f0Start;
    s.f0End = f0End;
    s.vowel = vowel;
    s.gain = gain;
    return s;
}

// A hum with closed lips ("mmm", "nom").
Syllable hum(double start, double duration, double f0Start, double f0End, double gain) {
    Syllable s = voiced(start, duration, f0Start, f0End, Vowel::m(), gain);
    s.breathLead = 0.0;
    s.aspiration = 0.05;
    return s;
}

// A run of laugh syllables: pitch and loudness fall off along the run, as in a real laugh.
struct LaughRun {
    double start, spacing, duration;
    int count;
    double f0, f0Fall; // first pitch, and fraction lost by the last syllable
    Vowel vowel;
    double aspiration, jitter, breathLead;
};

void addLaughRun(Track& track, const LaughRun& run, double firstGain = 1.0) {
    for (int k = 0; k < run.count; ++k) {
        double along = run.count > 1 ? double(k) / (run.count - 1) : 0.0;
        const double f0 = run.f0 * (1 - run.f0Fall * along);
        Syllable s = voiced(run.start + k * run.spacing, run.duration, f0, f0 * 0.86, run.vowel,
                            (k == 0 ? firstGain : 1.0) * (1.0 - 0.45 * along));
        s.aspiration = run.aspiration;
        s.jitter = run.jitter;
        s.breathLead = run.breathLead;
        track.addSyllable(s);
    }
}

// An in-breath after laughing: breathy noise through an "ee".
void addInhale(Track& track, double start, double duration, double gain) {
    track.addNoise(start, duration, 2600, 900, gain, duration * 0.6, duration * 2);
    track.addNoise(start, duration, 1200, 600, gain * 0.5, duration * 0.6, duration * 2);
}

std::vector<float> laugh() {
    Track t(1.25);
    addLaughRun(t, {0.12, 0.2, 0.12, 5, 540, 0.22, Vowel::a(), 0.3, 0.01, 0.035});
    addInhale(t, 1.06, 0.14, 0.2);
    return t.render(kPeak);
}

std::vector<float> smeh() {
    // A snort, then a quick breathy "heh-heh-heh".
    Track t(1.2);
    t.addNoise(0.02, 0.09, 700, 500, 0.55, 0.01, 0.04);
    addLaughRun(t, {0.2, 0.14, 0.075, 7, 620, 0.18, Vowel::e(), 0.55, 0.015, 0.04});
    return t.render(kPeak);
}

std::vector<float> laugh2() {
    // A high giggle: "hee-hee-hee" with each syllable lifting and dropping.
    Track t(1.4);
    for (int k = 0; k < 10; ++k) {
        const double base = 820 - 25 * k + (k % 3) * 30;
        Syllable s = voiced(0.1 + k * 0.12 + (k % 2) * 0.01, 0.075, base, base * 0.9, Vowel::i(),
                            k < 2 ? 0.7 + 0.15 * k : 1.0 - 0.04 * (k - 2));
        s.f0Peak = base * 1.12;
        s.aspiration = 0.35;
        s.breathLead = 0.025;
        t.addSyllable(s);
    }
    return t.render(kPeak);
}

std::vector<float> laugh3() {
    // A big belly laugh after a deep breath in.
    Track t(1.65);
    addInhale(t, 0.02, 0.16, 0.35);
    addLaughRun(t, {0.28, 0.2, 0.15, 6, 380, 0.2, Vowel::deepA(), 0.35, 0.03, 0.05});
    Syllable ho = voiced(1.42, 0.18, 310, 250, Vowel::o(), 0.6);
    ho.aspiration = 0.35;
    ho.jitter = 0.03;
    t.addSyllable(ho);
    return t.render(kPeak);
}

std::vector<float> krohotanje() {
    // A cackle: fast "ka-ka-ka" in a creaky high voice, then a wheeze.
    Track t(1.65);
    for (int k = 0; k < 10; ++k) {
        const double f0 = (k % 2 ? 600 : 690) * (1 - 0.012 * k);
        Syllable s = voiced(0.2 + k * 0.115, 0.075, f0, f0 * 0.85, Vowel::a(), 1.0 - 0.04 * k);
        s.aspiration = 0.2;
        s.jitter = 0.06;
        s.breathLead = 0.02;
        s.plosive = 0.6;
        t.addSyllable(s);
    }
    addInhale(t, 1.4, 0.2, 0.3);
    return t.render(kPeak);
}

std::vector<float> crazy1() {
    // A lip-flapping "blblbl", then a swooping slide whistle.
    Track t(2.0);
    Syllable bl = voiced(0.05, 0.75, 320, 380, Vowel::u(), 1.0);
    bl.f0Peak = 520;
    bl.tremoloHz = 19;
    bl.aspiration = 0.15;
    bl.breathLead = 0.01;
    t.addSyllable(bl);
    t.addTone(0.85, 0.45, 500, 1500, 0.7, 0.05, 1.0, 7, 0.03);
    t.addTone(1.3, 0.6, 1500, 450, 0.7, 0.01, 0.8, 7, 0.03);
    return t.render(kPeak);
}

std::vector<float> crazy1Alt() {
    // Three springy boings, each higher, and a little "wheee" on top.
    Track t(2.0);
    t.addBoing(0.02, 200, 0.9);
    t.addBoing(0.55, 260, 0.9);
    t.addBoing(1.05, 340, 0.9);
    t.addTone(1.45, 0.5, 700, 1800, 0.45, 0.05, 0.6, 9, 0.02);
    return t.render(kPeak);
}

std::vector<float> crazy1Alt2() {
    // A silly yodel jumping between low and high notes, vowels changing.
    Track t(2.0);
    const Vowel vowels[] = {Vowel::a(), Vowel::o(), Vowel::e(), Vowel::i(),
                            Vowel::u(), Vowel::a(), Vowel::e(), Vowel::i()};
    for (int k = 0; k < 8; ++k) {
        const bool high = k % 2 == 1;
        Syllable s = voiced(0.06 + k * 0.22, 0.19, high ? 640 : 420, high ? 760 : 360, vowels[k],
                            0.85 + 0.15 * (k % 2));
        s.breathLead = k == 0 ? 0.04 : 0.005;
        s.aspiration = 0.12;
        s.vibratoHz = 6;
        s.vibratoDepth = 0.03;
        s.plosive = k % 3 == 2 ? 0.4 : 0.0;
        t.addSyllable(s);
    }
    return t.render(kPeak);
}

std::vector<float> explode() {
    // The cell swells with a stretching rubber squeal, then pops (frame 5) and splatters.
    Track t(0.8);
    t.addTone(0.02, 0.44, 420, 1150, 0.35, 0.3, 2.0, 23, 0.025, true);
    t.addPop(0.47, 1.0);
    t.addNoise(0.52, 0.08, 650, 400, 0.35, 0.003, 0.025);
    t.addNoise(0.58, 0.07, 900, 500, 0.25, 0.003, 0.02);
    t.addNoise(0.64, 0.06, 550, 400, 0.2, 0.003, 0.02);
    return t.render(kPeak);
}

std::vector<float> explode2() {
    // "Uh-oh!", the pop, a wet splash and a few glittering drops.
    Track t(0.9);
    for (Syllable s : {voiced(0.05, 0.12, 560, 520, Vowel::deepA(), 0.55),
                       voiced(0.24, 0.16, 470, 380, Vowel::o(), 0.55)}) {
        s.breathLead = 0.01;
        s.aspiration = 0.1;
        t.addSyllable(s);
    }
    t.addPop(0.47, 1.0);
    t.addNoise(0.49, 0.25, 800, 900, 0.4, 0.005, 0.07);
    t.addTone(0.6, 0.12, 2600, 2500, 0.15, 0.002, 0.04);
    t.addTone(0.68, 0.12, 3100, 3000, 0.12, 0.002, 0.04);
    t.addTone(0.75, 0.12, 2300, 2200, 0.1, 0.002, 0.04);
    return t.render(kPeak);
}

std::vector<float> eat2() {
    // "Aah", three crunchy bites (frames 5, 8, 11) with "nom" in between, a gulp and "mmm".
    Track t(1.65);
    Syllable aah = voiced(0.22, 0.22, 430, 500, Vowel::a(), 0.45);
    aah.f0Peak = 520;
    aah.breathLead = 0.05;
    t.addSyllable(aah);
    for (double bite : {0.5, 0.8, 1.1}) {
        t.addCrackle(bite, 0.08, 0.8);
        t.addTone(bite, 0.06, 160, 110, 0.35, 0.002, 0.02);
        t.addSyllable(hum(bite + 0.11, 0.11, 300, 270, 0.35));
    }
    t.addBloop(1.38, 240, 720, 0.6);
    t.addTone(1.38, 0.05, 120, 80, 0.3, 0.002, 0.02);
    t.addSyllable(hum(1.46, 0.16, 290, 340, 0.35));
    return t.render(kPeak);
}

std::vector<float> multiply() {
    // Straining "nnngh" and a rubbery stretch, the split (frame 7) as a double bloop,
    // then a bright little chime for the new cell.
    Track t(1.4);
    Syllable strain = hum(0.05, 0.55, 300, 520, 0.45);
    strain.vibratoHz = 9;
    strain.vibratoDepth = 0.04;
    t.addSyllable(strain);
    t.addTone(0.3, 0.36, 380, 900, 0.3, 0.25, 2.0, 20, 0.03, true);
    t.addBloop(0.66, 380, 1300, 0.9);
    t.addBloop(0.73, 500, 1700, 0.8);
    const double notes[] = {1568, 1976, 2349, 3136};
    for (int k = 0; k < 4; ++k)
        t.addTone(0.82 + k * 0.08, 0.3, notes[k], notes[k], 0.22, 0.003, 0.09);
    return t.render(kPeak);
}

} // namespace

std::vector<SoundEffect> soundEffects() {
    return {
        {"laugh", laugh},
        {"smeh", smeh},
        {"laugh2", laugh2},
        {"laugh3", laugh3},
        {"krohotanje", krohotanje},
        {"crazy_1", crazy1},
        {"crazy_1_alt", crazy1Alt},
        {"crazy_1_alt2", crazy1Alt2},
        {"explode", explode},
        {"explode2", explode2},
        {"eat2", eat2},
        {"multiply", multiply},
    };
}

} // namespace resgen
