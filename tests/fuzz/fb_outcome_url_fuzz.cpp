// The URLs the social network's dialog pages navigate to: what outcome a URL reports, its
// query, the auth token in it, whether the page it came from is on the login host, and
// its logged form. Input: the URL, then optionally a line with the page's URL and a line
// with the host setting.
#include "sharing/Facebook/FBDialogURL.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string_view line(std::string_view& rest) {
    const size_t end = rest.find('\n');
    const std::string_view first = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return first;
}

void check(bool holds) {
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view url = line(rest);
    const std::string_view origin = line(rest);
    const std::string_view host = line(rest);

    const FBOutcome outcome = FBOutcomeOf(url);
    if (outcome == FBOutcome::Cancel) check(url.size() == 16 && url.substr(10) == "cancel");
    if (outcome != FBOutcome::None) check(url.size() >= 10 && url[9] == ':');

    if (const std::optional<std::string> query = FBQueryOf(url)) {
        check(query->find('#') == std::string::npos);
        check(url.find(*query) != std::string_view::npos);
        if (const std::optional<std::string> token = FBQueryValue(*query, "auth_token")) {
            // The value of a whole pair named exactly so: at the query's start or after '&'.
            check(token->find('&') == std::string::npos);
            const std::string pair = "auth_token=" + *token;
            const size_t at = query->find(pair);
            check(at != std::string::npos);
            bool atPairStart = false;
            for (size_t from = 0; (from = query->find(pair, from)) != std::string::npos; ++from)
                atPairStart = atPairStart || from == 0 || (*query)[from - 1] == '&';
            check(atPairStart);
        }
    }

    if (FBURLIsOnHost(origin, host)) {
        check(origin.size() > 8);
        std::string scheme(origin.substr(0, 8));
        for (char& c : scheme)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        check(scheme == "https://");
        check(origin.find('@') == std::string_view::npos ||
              origin.find('@') > origin.find_first_of("/?#", 8));
    }

    const std::string logged = FBURLWithoutQuery(url);
    check(url.substr(0, logged.size()) == logged);
    check(logged.find_first_of("?#") == std::string::npos);
    return 0;
}
