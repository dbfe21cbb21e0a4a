#pragma once
// Network helpers on text: a synchronous GET of a JSON answer.
#include "platform/net/URLRequest.h"

#include <optional>
#include <string>

struct NSStringNetwork {
    // Blocks the calling thread (the news thread). The body of a 2xx answer as text;
    // nothing otherwise. `error`, when given, receives the transport's error, or for an
    // answer outside 2xx an error of domain "HTTP status code <n>." and code -1000.
    static std::optional<std::string> jsonStringWithContentsOfURL(const std::string& url,
                                                                  const std::optional<std::string>& auth,
                                                                  std::optional<plat::NetError>* error);
};
