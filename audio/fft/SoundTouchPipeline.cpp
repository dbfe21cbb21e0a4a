#include "audio/fft/PitchPipeline.h"

#include <SoundTouch.h>

#include <type_traits>

static_assert(std::is_same_v<soundtouch::SAMPLETYPE, float>, "the voice path hands SoundTouch float samples");

namespace {

// SoundTouch keeps its effective rate and tempo to itself; the trailing cut needs
// their product, exactly as the library computed it.
class InspectableSoundTouch : public soundtouch::SoundTouch {
  public:
    double effectiveRateTimesTempo() const { return rate * tempo; }
};

class SoundTouchPipeline final : public PitchPipeline {
  public:
    explicit SoundTouchPipeline(int semitones) {
        touch_.setSampleRate(11025);
        touch_.setChannels(1);
        touch_.setTempoChange(0);
        touch_.setPitchSemiTones(semitones);
        touch_.setRateChange(15);
        touch_.setSetting(SETTING_USE_QUICKSEEK, 0);
        touch_.setSetting(SETTING_USE_AA_FILTER, 0);
        touch_.setSetting(SETTING_SEQUENCE_MS, 40);
        touch_.setSetting(SETTING_SEEKWINDOW_MS, 15);
        touch_.setSetting(SETTING_OVERLAP_MS, 8);
    }

    void putSamples(const float* samples, int count) override {
        if (count > 0) touch_.putSamples(samples, static_cast<unsigned>(count));
    }
    int receiveSamples(float* out, int maxCount) override {
        if (maxCount <= 0) return 0;
        return static_cast<int>(touch_.receiveSamples(out, static_cast<unsigned>(maxCount)));
    }
    void flush() override { touch_.flush(); }
    void clear() override { touch_.clear(); }
    double speedRatio() const override { return touch_.effectiveRateTimesTempo(); }

  private:
    InspectableSoundTouch touch_;
};

} // namespace

std::unique_ptr<PitchPipeline> makeSoundTouchPipeline(int semitones) {
    return std::make_unique<SoundTouchPipeline>(semitones);
}
