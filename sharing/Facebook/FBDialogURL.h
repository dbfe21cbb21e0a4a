#pragma once
// Reading the URLs the social network's dialog pages navigate to: whether a URL reports an
// outcome ("fbconnect:cancel", "fbconnect:success", "fbconnect://success?auth_token=..."),
// whether the page it came from is on the login host, and a query parameter by its exact
// name. These URLs come from web pages, so nothing here trusts their shape.
#include <optional>
#include <string>
#include <string_view>

enum class FBOutcome { None, Success, Cancel };

// Success or Cancel for a URL of the "fbconnect" scheme (any case): Cancel when the text
// after "fbconnect:" is exactly "cancel", Success for anything else; None for every other
// scheme.
FBOutcome FBOutcomeOf(std::string_view url);

// The URL's query: the text after its first '?' up to any '#'; nothing without a '?'.
std::optional<std::string> FBQueryOf(std::string_view url);

// The value of the parameter named exactly `name` in `query` (pairs joined by '&'; the
// first pair of that name wins), as it stands, up to the next '&'; nothing when no pair
// has that name. "oauth_token=x" is no "auth_token".
std::optional<std::string> FBQueryValue(std::string_view query, std::string_view name);

// True when `url` is an https URL on `host` ("name" or "name:port" or "[v6]:port", as the
// host settings hold it; letters compared without regard to case, port 443 implied).
bool FBURLIsOnHost(std::string_view url, std::string_view host);

// The URL without its query and fragment, for the log: queries of these pages carry
// session secrets.
std::string FBURLWithoutQuery(std::string_view url);
