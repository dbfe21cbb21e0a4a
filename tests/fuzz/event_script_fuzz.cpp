// The headless front end's event script: any text either parses or is refused with a
// ScriptError whose message holds no control character (it is shown on a terminal).
#include "frontend/headless/EventScript.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        frontend::EventScript script = frontend::parseEventScript(text, "fuzz.json");
        (void)script.duration();
    } catch (const frontend::ScriptError& error) {
        for (const char* c = error.what(); *c; ++c)
            if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) __builtin_trap();
    }
    return 0;
}
