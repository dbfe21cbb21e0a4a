// The headless front end's event script: any text either parses or is refused with a
// ScriptError.
#include "frontend/headless/EventScript.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        frontend::EventScript script = frontend::parseEventScript(text, "fuzz.json");
        (void)script.duration();
    } catch (const frontend::ScriptError&) {
    }
    return 0;
}
