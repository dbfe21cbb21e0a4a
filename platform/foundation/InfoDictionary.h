// The application's information property list: the values the phone reads from the
// bundle's Info.plist, fixed when the program is built.
//
// Gives: "CFBundleIdentifier" (the program's reverse-domain name), "CFBundleVersion" (the
// program's version text) and "CFBundleURLTypes" (one URL type whose "CFBundleURLSchemes"
// names the program's own URL scheme), and an override of the whole dictionary for tests.
// Safe to call from any thread.
// Leaves out: every other Info.plist key, localised info dictionaries, other bundles.
#pragma once

#include "platform/foundation/PropertyValue.h"

#include <optional>

namespace plat {

// A copy of the dictionary in use.
PropertyValue mainBundleInfoDictionary();
// Replaces the dictionary; nothing puts back the built-in one.
void setMainBundleInfoDictionary(std::optional<PropertyValue> dictionary);

} // namespace plat
