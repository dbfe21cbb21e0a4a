// The animation library's program-wide state: the frame cache, the resting pose, the
// characters' shared idle countdown and the installed take.
#include "animation/AnimationFrameRecorder.h"
#include "animation/BacteriaAnimView.h"
#include "animation/SoundAnimation.h"
#include "tests/support/ProgramState.h"

namespace {

void putBack() {
    AnimationFrameRecorder::install(nullptr);
    SoundAnimation::clearStaticContent();
    SoundAnimation::setAnimationStartImagePath("");
    BacteriaAnimView::setIdleAnimationTimeout(0);
}

const bool registered = testenv::registerLibraryState({JIB_STATE_LAYER, putBack, putBack});

} // namespace
