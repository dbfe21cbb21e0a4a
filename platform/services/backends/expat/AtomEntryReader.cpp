/*
 * Parses an upload's answer with expat in namespace-aware mode and collects the rel, type and href
 * of each "link" element that is a direct child of a root "entry". A Reader is handed to expat as
 * user data: its start and end handlers track nesting depth, check the root's local name and
 * record links, and its document-type handler refuses any declaration. The first refusal reason
 * stops the parser and is reported ahead of expat's own status.
 */
#include "platform/services/backends/expat/AtomEntryReader.h"

#include <expat.h>

#include <memory>
#include <type_traits>

namespace plat::expat {

namespace {

// expat joins a namespace URI and a local name with this character, which XML 1.0 does not allow
// in a document, so it cannot clash with either part.
constexpr char kNamespaceSeparator = '\x01';

std::string_view localName(const XML_Char* name) {
    std::string_view whole(name);
    const size_t cut = whole.rfind(kNamespaceSeparator);
    return cut == std::string_view::npos ? whole : whole.substr(cut + 1);
}

// depth counts open elements: 1 is the root, 2 its children.
struct Reader {
    XML_Parser parser = nullptr;
    int depth = 0;
    bool rootIsEntry = false;
    std::string refusal;
    std::vector<AtomLink> links;

    // Keeps only the first reason; stopping with XML_FALSE makes XML_Parse return an error status,
    // which readAtomEntryLinks sets aside in favour of this reason.
    void refuse(std::string why) {
        if (refusal.empty()) refusal = std::move(why);
        XML_StopParser(parser, XML_FALSE);
    }

    static void onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        auto& r = *static_cast<Reader*>(self);
        ++r.depth;
        const std::string_view local = localName(name);
        if (r.depth == 1) {
            if (local != "entry") return r.refuse("the answer is no Atom entry");
            r.rootIsEntry = true;
            return;
        }
        // Only depth 2 counts, so links inside other children are skipped; attributes come as
        // name/value pairs ending in a null name, and a missing one stays empty.
        if (r.depth != 2 || local != "link") return;
        AtomLink link;
        for (const XML_Char** a = attributes; a[0]; a += 2) {
            const std::string_view attribute = localName(a[0]);
            if (attribute == "rel")
                link.rel = a[1];
            else if (attribute == "type")
                link.type = a[1];
            else if (attribute == "href")
                link.href = a[1];
        }
        r.links.push_back(std::move(link));
    }
    // Decrements so depth again matches the nesting once an element closes.
    static void onEnd(void* self, const XML_Char*) { --static_cast<Reader*>(self)->depth; }
    // Any document type, even without an internal subset, is refused, so no entity can be
    // declared.
    static void onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<Reader*>(self)->refuse("the answer declares a document type");
    }
};

struct ParserDeleter {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

} // namespace

std::optional<std::vector<AtomLink>> readAtomEntryLinks(std::string_view text, std::string* problem) {
    auto fail = [&](const std::string& why) -> std::optional<std::vector<AtomLink>> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    // The size is checked before parsing, and the cap also keeps the length within int for the
    // XML_Parse call.
    if (text.size() > kAtomEntryLimit) return fail("the answer is larger than an entry can be");
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser(
        XML_ParserCreateNS(nullptr, kNamespaceSeparator));
    if (!parser) return fail("out of memory");
    Reader reader;
    reader.parser = parser.get();
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(parser.get(), &Reader::onStart, &Reader::onEnd);
    XML_SetStartDoctypeDeclHandler(parser.get(), &Reader::onDoctype);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    const auto status = XML_Parse(parser.get(), text.data(), int(text.size()), XML_TRUE);
    // Checked before the status, since a refusal always leaves an aborted-parse status behind it.
    if (!reader.refusal.empty()) return fail(reader.refusal);
    if (status != XML_STATUS_OK)
        return fail(std::string("the answer is not well-formed XML: ") +
                    XML_ErrorString(XML_GetErrorCode(parser.get())));
    if (!reader.rootIsEntry) return fail("the answer is no Atom entry");
    return std::move(reader.links);
}

} // namespace plat::expat
