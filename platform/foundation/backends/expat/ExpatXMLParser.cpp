// parseXML over expat. A DOCTYPE stops the parser at its start, before any declaration
// inside it is read, so entity expansion (internal or external) never happens.
#include "platform/foundation/XMLParser.h"

#include <expat.h>

#include <climits>
#include <memory>

namespace plat {

namespace {

// Per-parse state that expat hands back to every handler through its user data. depth counts the
// elements that are open at the moment.
struct Reader {
    XML_Parser parser = nullptr;
    XMLParserDelegate* delegate = nullptr;
    int maximumDepth = 0;
    int depth = 0;
    bool failed = false;
    XMLParseError error;

    // Only the first failure is kept. The line and column are those expat has reached when fail is
    // called.
    void fail(int64_t code, const std::string& what) {
        if (failed) return;
        failed = true;
        error.code = code;
        error.localizedDescription = what + " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) +
                                     ", column " + std::to_string(XML_GetCurrentColumnNumber(parser));
        // Stopping without resume makes XML_Parse return an error. The check of `failed` after
        // parsing keeps this code instead of expat's abort error.
        XML_StopParser(parser, XML_FALSE);
    }
};

Reader& readerOf(void* data) {
    return *static_cast<Reader*>(data);
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    Reader& r = readerOf(data);
    if (r.failed) return;
    // With maximumDepth 256, the 257th nested start element fails and the delegate never hears it.
    if (++r.depth > r.maximumDepth) {
        r.fail(kXMLParserNestingTooDeep, "elements nested too deeply");
        return;
    }
    XMLAttributes list;
    // expat passes attributes as a flat name, value, name, value... array that ends with a null.
    for (const XML_Char** a = attributes; a[0] && a[1]; a += 2)
        list.emplace_back(a[0], a[1]);
    r.delegate->didStartElement(name, list);
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
    Reader& r = readerOf(data);
    if (r.failed) return;
    --r.depth;
    r.delegate->didEndElement(name);
}

void XMLCALL onText(void* data, const XML_Char* text, int length) {
    Reader& r = readerOf(data);
    if (r.failed) return;
    r.delegate->foundCharacters(std::string_view(text, static_cast<size_t>(length)));
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    // Fires at the start of a DOCTYPE, before any declaration inside it is read.
    readerOf(data).fail(kXMLParserDTDRefused, "document type declarations are not accepted");
}

// Never reached while DOCTYPEs are refused; kept so that no future change could make
// expat fetch anything.
int XMLCALL onExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    return XML_STATUS_ERROR;
}

} // namespace

bool parseXML(std::string_view document, XMLParserDelegate& delegate, const XMLParserLimits& limits) {
    Reader r;
    r.delegate = &delegate;
    r.maximumDepth = limits.maximumDepth;
    // XML_Parse takes an int length, so sizes above INT_MAX are refused as well as those above the
    // cap.
    if (document.size() > limits.maximumBytes || document.size() > size_t(INT_MAX)) {
        r.error.code = kXMLParserDocumentTooLarge;
        r.error.localizedDescription = "document of " + std::to_string(document.size()) +
                                       " bytes is larger than " + std::to_string(limits.maximumBytes);
        delegate.parseErrorOccurred(r.error);
        return false;
    }
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                        XML_ParserFree);
    if (!parser) {
        r.error.code = XML_ERROR_NO_MEMORY;
        r.error.localizedDescription = "out of memory";
        delegate.parseErrorOccurred(r.error);
        return false;
    }
    r.parser = parser.get();
    XML_SetUserData(r.parser, &r);
    XML_SetElementHandler(r.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(r.parser, onText);
    XML_SetStartDoctypeDeclHandler(r.parser, onDoctype);
    XML_SetExternalEntityRefHandler(r.parser, onExternalEntity);
    // Parameter entities are never parsed, so an external DTD subset is never loaded.
    XML_SetParamEntityParsing(r.parser, XML_PARAM_ENTITY_PARSING_NEVER);

    // The whole document is passed in one final call.
    const XML_Status status =
        XML_Parse(r.parser, document.data(), static_cast<int>(document.size()), XML_TRUE);
    if (!r.failed && status != XML_STATUS_OK) {
        const XML_Error code = XML_GetErrorCode(r.parser);
        r.fail(code, XML_ErrorString(code));
    }
    // The error reaches the delegate exactly once, after XML_Parse has returned and never from
    // inside a handler.
    if (r.failed) delegate.parseErrorOccurred(r.error);
    return !r.failed;
}

} // namespace plat
