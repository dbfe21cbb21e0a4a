#pragma once
// Reads the Atom entry a video site answers an upload with (expat).
//
// Gives: the links that are children of the root "entry" element, in document order,
// each with its rel, type and href attributes. Elements are matched by local name, so
// the entry reads the same with or without namespace declarations.
// Leaves out: every other element of the entry, feeds, xml:base resolution of relative
// addresses. Refuses: a document type declaration (so no entities of any kind and no
// external references), text larger than kAtomEntryLimit, ill-formed XML, and a root
// element other than "entry".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::expat {

inline constexpr std::size_t kAtomEntryLimit = std::size_t(512) << 10;

struct AtomLink {
    std::string rel, type, href;
};

// The entry's links, or nothing with `problem` saying why.
std::optional<std::vector<AtomLink>> readAtomEntryLinks(std::string_view text,
                                                        std::string* problem = nullptr);

} // namespace plat::expat
