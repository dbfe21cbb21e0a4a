// A redirect as a server gives it: the address that answered, then the "Location", then
// optionally a header name the request carries, one a line. Resolution and the redirect
// rules take any text; an address that resolves resolves to itself again, a redirect from
// https to http is always refused, and one to the same server never is.
#include "platform/net/URLRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::string_view nextLine(std::string_view& text) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

bool hasScheme(const std::string& url, std::string_view scheme) {
    if (url.size() <= scheme.size() + 3) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (char(url[i] | 0x20) != scheme[i]) return false;
    return url.compare(scheme.size(), 3, "://") == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string base(nextLine(text));
    const std::string location(nextLine(text));
    const std::string header(nextLine(text));

    const std::optional<std::string> target = plat::resolveURL(base, location);
    if (!target) return 0;
    if (plat::resolveURL(*target, *target) != target) std::abort();

    plat::URLRequest request(base);
    if (!header.empty()) request.setValue("x", header);
    (void)request.carriesCredential();
    const std::optional<plat::NetError> refusal = plat::redirectRefusal(request, base, *target);
    const bool baseReadable = plat::resolveURL(base, "/").has_value();
    if (baseReadable && hasScheme(base, "https") && hasScheme(*target, "http") && !refusal) std::abort();

    plat::URLRequest secret = request;
    secret.carriesSecret = true;
    const std::optional<std::string> baseRoot = plat::resolveURL(base, "/");
    const std::optional<std::string> targetRoot = plat::resolveURL(*target, "/");
    if (baseRoot && baseRoot == targetRoot &&
        (hasScheme(*baseRoot, "http") || hasScheme(*baseRoot, "https")) &&
        plat::redirectRefusal(secret, base, *target))
        std::abort();
    return 0;
}
