// Query strings and SHA-1 texts for requests to the maker's servers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class QVURLUtils {
  public:
    QVURLUtils() = delete;

    // A value of a query: numbers become their decimal text.
    using QueryValue = std::variant<std::string, std::int64_t, double>;
    // Keys and values in the order they are to appear.
    using QueryDictionary = std::vector<std::pair<std::string, QueryValue>>;

    // "key=value" pairs joined with "&", without a leading "?"; nullptr or an empty
    // dictionary gives "". Keys and values get the standard URL escaping, which leaves
    // the reserved characters (";/?:@&=+$,") as they are: callers pass values that need
    // no more.
    static std::string createQueryStringFromDict(const QueryDictionary* dict);
    static std::string createQueryStringFromDict(const QueryDictionary& dict) {
        return createQueryStringFromDict(&dict);
    }
    // 40 lowercase hexadecimal digits of the SHA-1 of the text's bytes.
    static std::string sha1StringWithString(std::string_view text);
};
