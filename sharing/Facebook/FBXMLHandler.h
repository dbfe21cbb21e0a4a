#pragma once
// Reads a REST answer's XML into values: an element with text becomes a string, one with
// children a dictionary keyed by the children's names (a later child replaces an earlier
// one of the same name), one marked list="true" an array of its children's values (a
// child with only text becoming a one-entry dictionary), and an empty element null.
#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/XMLParser.h"

#include <optional>
#include <string>
#include <vector>

class FBXMLHandler : public plat::XMLParserDelegate {
  public:
    const plat::PropertyValue& rootObject() const { return rootObject_; }
    const std::string& rootName() const { return rootName_; }
    const std::optional<plat::XMLParseError>& parseError() const { return parseError_; }

    void didStartElement(const std::string& name, const plat::XMLAttributes& attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(const std::string& name) override;
    void parseErrorOccurred(const plat::XMLParseError& error) override { parseError_ = error; }

  private:
    void flushCharacters();

    std::vector<plat::PropertyValue> stack_;
    std::vector<std::string> nameStack_;
    plat::PropertyValue rootObject_;
    std::string rootName_;
    std::optional<std::string> chars_;
    std::optional<plat::XMLParseError> parseError_;
};
