// Where animations report the frames they show while a take records: the take implements
// this, and the program installs it once at start-up. With none installed frames go
// unreported (the state until then, and in tests that do not care).
#pragma once

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

class AnimationFrameRecorder {
  public:
    // A full-screen frame on the base layer. `timestampCorrection` is added to the take's
    // clock: the frame's due time minus now (negative while an animation catches up).
    virtual void addImageWithTimestampCorrection(std::optional<std::string> path,
                                                 double timestampCorrection) = 0;
    // A frame on a character's layer at `position` (the view's origin). No path hides the layer.
    virtual void addImageAtLayer(std::optional<std::string> path, int32_t layer, plat::Point position,
                                 float opacity, double timestampCorrection) = 0;

    // Main thread. nullptr uninstalls; the recorder is not owned and must outlive its use.
    static void install(AnimationFrameRecorder* recorder);
    static AnimationFrameRecorder* installed();

  protected:
    virtual ~AnimationFrameRecorder() = default;
};
