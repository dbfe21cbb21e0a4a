/*
 * Builds query strings from ordered key/value pairs, turning numbers into text first, and hashes
 * text to SHA-1 hex through the platform digest.
 */
#include "online/net/QVURLUtils.h"

#include "online/net/URLEncoding.h"
#include "platform/security/Digest.h"

#include <charconv>

namespace {

std::string text(const QVURLUtils::QueryValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    // The shortest text that reads back as the same number.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(value)).ptr;
    return std::string(buffer, end);
}
} // namespace

std::string QVURLUtils::createQueryStringFromDict(const QueryDictionary* dict) {
    std::string query;
    if (!dict) return query;
    for (const auto& [key, value] : *dict) {
        // The separator goes only between pairs, so [("a", 1), ("b", "x")] gives "a=1&b=x".
        if (!query.empty()) query += '&';
        query += URL_StandardEscapedString(key) + "=" + URL_StandardEscapedString(text(value));
    }
    return query;
}

std::string QVURLUtils::sha1StringWithString(std::string_view text) {
    return plat::sha1Hex(text);
}
