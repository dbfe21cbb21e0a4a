/*
 * Builds values from the parser's callbacks with two parallel stacks. Each opened element pushes a
 * placeholder (null, or an empty array for list="true") and its name. Text gathers in chars_ until
 * the next start or end tag. Each closed element is popped into its parent, or becomes the root
 * once the stack is empty.
 */
#include "sharing/Facebook/FBXMLHandler.h"

namespace {

using plat::PropertyValue;

// A placeholder parent becomes a dictionary once something is put into it.
PropertyValue& asContainer(PropertyValue& parent) {
    if (parent.isNull()) parent = PropertyValue(PropertyValue::Dictionary{});
    return parent;
}

bool hasVisibleCharacter(const std::string& text) {
    // Only whitespace between tags is ignored; a single other character makes the text kept.
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return true;
    return false;
}

} // namespace

void FBXMLHandler::didStartElement(const std::string& name, const plat::XMLAttributes& attributes) {
    // Text seen before a child's start tag belongs to the enclosing element, so it is settled
    // before the child is pushed.
    flushCharacters();
    bool list = false;
    for (const auto& [key, value] : attributes)
        if (key == "list" && value == "true") list = true;
    stack_.push_back(list ? PropertyValue(PropertyValue::Array{}) : PropertyValue());
    nameStack_.push_back(name);
}

void FBXMLHandler::foundCharacters(std::string_view text) {
    if (!chars_) chars_.emplace();
    chars_->append(text);
}

void FBXMLHandler::didEndElement(const std::string&) {
    flushCharacters();
    // An end tag with nothing open is ignored.
    if (stack_.empty()) return;
    PropertyValue value = std::move(stack_.back());
    std::string name = std::move(nameStack_.back());
    stack_.pop_back();
    nameStack_.pop_back();
    // The outermost element's value and name become the root; a later top-level element replaces
    // them.
    if (stack_.empty()) {
        rootObject_ = std::move(value);
        rootName_ = std::move(name);
        return;
    }
    PropertyValue& parent = asContainer(stack_.back());
    if (parent.isArray())
        parent.asArray().push_back(std::move(value));
    else if (parent.isDictionary())
        parent.asDictionary()[name] = std::move(value);
    // A parent that already holds text keeps it.
}

void FBXMLHandler::flushCharacters() {
    if (chars_ && hasVisibleCharacter(*chars_) && !stack_.empty()) {
        // Inside an array parent, text is wrapped as a one-entry dictionary keyed by the element's
        // name, so <item>a</item> in a list becomes {item: "a"}.
        PropertyValue* parent = stack_.size() >= 2 ? &asContainer(stack_[stack_.size() - 2]) : nullptr;
        if (parent && parent->isArray())
            stack_.back() =
                PropertyValue(PropertyValue::Dictionary{{nameStack_.back(), PropertyValue(*chars_)}});
        else
            stack_.back() = PropertyValue(*chars_);
    }
    // Text is dropped even when it was not kept, so whitespace never carries over to the next
    // element.
    chars_.reset();
}
