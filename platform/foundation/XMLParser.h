#pragma once
// The event-driven XML reader, the platform's NSXMLParser for documents that come from
// the network.
//
// Gives: element starts with their attributes, pieces of text (character data and CDATA)
// and element ends, in document order, to a delegate; then at most one error, after
// which no further event comes. Backed by expat. Built for outside data: a document that
// declares a DTD (any <!DOCTYPE>) is refused, so no entity other than the five of XML
// itself and character references is ever expanded and nothing outside the document is
// read; documents larger than a cap and elements nested deeper than a cap are refused.
// Leaves out: namespaces (names are reported as written), processing instructions,
// comments, validation, incremental feeding, parsing from a URL or stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

inline constexpr const char* kXMLParserErrorDomain = "XMLParserErrorDomain";

// Codes below 1000 are the backend's well-formedness errors; these are our own.
enum XMLParserErrorCode : int {
    kXMLParserDocumentTooLarge = 1001,
    kXMLParserNestingTooDeep = 1002,
    kXMLParserDTDRefused = 1003,
};

struct XMLParseError {
    std::string domain = kXMLParserErrorDomain;
    int64_t code = 0;
    std::string localizedDescription; // names the line and column
};

using XMLAttributes = std::vector<std::pair<std::string, std::string>>;

// Every message defaults to doing nothing.
class XMLParserDelegate {
  public:
    virtual ~XMLParserDelegate() = default;
    virtual void didStartElement(const std::string& /*name*/, const XMLAttributes&) {}
    virtual void foundCharacters(std::string_view) {}
    virtual void didEndElement(const std::string& /*name*/) {}
    virtual void parseErrorOccurred(const XMLParseError&) {}
};

struct XMLParserLimits {
    size_t maximumBytes = size_t(1) << 20;
    int maximumDepth = 256;
};

// Parses `document`, sending its events to `delegate`. False when the document was
// refused or is not well-formed; the delegate has then heard parseErrorOccurred.
bool parseXML(std::string_view document, XMLParserDelegate& delegate, const XMLParserLimits& limits = {});

} // namespace plat
