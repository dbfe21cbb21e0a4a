#pragma once
// Writes the whole bundle: character frames for phone and tablet, the needle overlay,
// backgrounds, buttons, the pill, sounds and texts. The work is spread over all cores.
#include <string>

namespace resgen {

// Replaces the generated folders under bundleDir (other files there are left alone).
// Returns the number of files written; throws on the first failure.
int generateBundle(const std::string& bundleDir);

// Frame file name inside a folder: "<folder>_<NN>.png", zero-padded so that any
// sorted listing gives the play order.
std::string frameFileName(const std::string& folder, int index);

} // namespace resgen
