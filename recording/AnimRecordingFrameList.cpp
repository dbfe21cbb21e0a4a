// The frame list of a take: built from the image events when the take stops.
#include "recording/AnimRecording.h"

// Runs inside the take's lock at the stop. Until the frame list is built here, a take ends
// with no frames and with its audio position as its audio length.
void AnimRecording::processImagesWithTime() {
    mImagePaths.clear();
}
