#include "platform/foundation/InfoDictionary.h"

#include <mutex>

namespace plat {

namespace {

std::mutex gMutex;
std::optional<PropertyValue> gOverride;

PropertyValue builtIn() {
    PropertyValue::Dictionary urlType{{"CFBundleURLName", "jibberloo"},
                                      {"CFBundleURLSchemes", PropertyValue::Array{"jibberloo"}}};
    return PropertyValue::Dictionary{{"CFBundleIdentifier", "org.jibberloo.jibberloo"},
                                     {"CFBundleVersion", "1.0"},
                                     {"CFBundleURLTypes", PropertyValue::Array{PropertyValue(urlType)}}};
}

} // namespace

PropertyValue mainBundleInfoDictionary() {
    std::lock_guard lock(gMutex);
    return gOverride ? *gOverride : builtIn();
}

void setMainBundleInfoDictionary(std::optional<PropertyValue> dictionary) {
    std::lock_guard lock(gMutex);
    gOverride = std::move(dictionary);
}

} // namespace plat
