#pragma once
// The character's frame folders: for each folder name the poses of its frames, in
// play order. Frames play at 10 per second.
#include "Character.h"

#include <string>
#include <vector>

namespace resgen {

struct FrameFolder {
    std::string name;
    std::vector<Pose> frames;
};

// The resting pose: the first frame of "multiply", which the character shows between
// animations. Idle, bump, laugh and eat animations begin and end close to it.
Pose restingPose();

// Every character folder (all but "needle", which covers the whole screen).
std::vector<FrameFolder> characterFolders();

} // namespace resgen
