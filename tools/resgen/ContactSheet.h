#pragma once
// A contact sheet of a generated bundle for one device kind: every frame of every
// folder over the background, the buttons and pill, and the sounds as waveforms.
#include <string>

namespace resgen {

void writeContactSheet(const std::string& bundleDir, const std::string& device, const std::string& outPath);

} // namespace resgen
