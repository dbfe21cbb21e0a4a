// The Atom entry a video site answers an upload with: any bytes give links or a refusal,
// and every link read holds only what the text held.
#include "platform/services/backends/expat/AtomEntryReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    auto links = plat::expat::readAtomEntryLinks(text, &problem);
    if (!links && problem.empty()) std::abort();
    if (links) {
        if (size > plat::expat::kAtomEntryLimit) std::abort();
        size_t held = 0;
        for (const auto& link : *links)
            held += link.rel.size() + link.type.size() + link.href.size();
        if (held > size * 4) std::abort(); // no entity expansion
    }
    return 0;
}
