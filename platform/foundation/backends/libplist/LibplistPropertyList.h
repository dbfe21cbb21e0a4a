#pragma once
// libplist backend: XML property lists, read and written.
//
// Gives: the property value an XML property list held in memory stands for, its nesting
// and its count of values bounded by the caller; the XML text of a value, refusing those
// a file cannot hold (null, NUL characters, dates out of range). Leaves out: binary
// property lists (PropertyValue.cpp reads them itself, since the library's binary reader
// aborts on some files), checks of the text's size and nesting before the library parses
// it (the caller's).
#include "platform/foundation/PropertyValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plat::libplist {

// Nothing, with `error` (when given) saying why, when `text` is no property list or holds
// more than `mostValues` values; anything nested deeper than `deepestNesting` reads as
// null, which the caller refuses when it writes.
std::optional<PropertyValue> readXML(std::string_view text, int deepestNesting, std::size_t mostValues,
                                     std::string* error);

std::optional<std::string> writeXML(const PropertyValue& value, std::string* error);

} // namespace plat::libplist
