#pragma once
// A progress bar: a track with the finished part filled from the left.
//
// Gives: progress from 0 to 1 (clamped; a value that is not a number, such as 0 bytes of 0
// sent, counts as 0), the default and bar styles, and the colours a
// renderer paints the track and the filled part with. Leaves out: animated progress,
// track images.
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace plat {

enum class ProgressViewStyle { Default, Bar };

class ProgressView : public View {
  public:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default,
                          const Rect& frame = Rect(0, 0, 150, 9))
        : View(frame), style_(style) {
        setUserInteractionEnabled(false);
    }

    ProgressViewStyle style() const { return style_; }
    float progress() const { return progress_; }
    void setProgress(float progress) {
        progress = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
        if (progress == progress_) return;
        progress_ = progress;
        changed();
    }
    Color trackColor() const { return style_ == ProgressViewStyle::Bar ? Color::gray(0.6) : Color::white(); }
    Color progressColor() const { return Color::rgba(0.0, 0.478, 1.0); }

  private:
    ProgressViewStyle style_;
    float progress_ = 0.0f;
};

} // namespace plat
