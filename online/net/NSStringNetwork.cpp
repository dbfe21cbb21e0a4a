/*
 * Performs a blocking GET that asks for JSON, with Basic credentials when given. It keeps the
 * shared network spinner counted up for exactly the length of the call, and turns the answer into
 * text or an error.
 */
#include "online/net/NSStringNetwork.h"

#include "online/net/NetworkActivityIndicator.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/net/URLConnection.h"

std::optional<std::string>
NSStringNetwork::jsonStringWithContentsOfURL(const std::string& url, const std::optional<std::string>& auth,
                                             std::optional<plat::NetError>* error) {
    plat::URLRequest request(url);
    request.setValue("application/json", "Accept");
    if (auth) request.setValue("Basic " + *auth, "Authorization");

    NetworkActivityIndicator::on();
    plat::URLConnection::Result result = plat::URLConnection::sendSynchronousRequest(request);
    // Switched off before any result is looked at, so every return path below leaves the counter
    // balanced.
    NetworkActivityIndicator::off();

    if (result.error || !result.response) {
        if (error) *error = result.error;
        return std::nullopt;
    }
    const int status = result.response->statusCode;
    if (status >= 200 && status <= 299) {
        // A 2xx answer whose body is absent or not valid UTF-8 gives nothing and leaves `error` as
        // it was.
        if (!result.body || !plat::isValidUTF8(*result.body)) return std::nullopt;
        return result.body;
    }
    if (error) {
        const std::string domain = "HTTP status code " + std::to_string(status) + ".";
        *error = plat::NetError{domain, -1000, domain};
    }
    return std::nullopt;
}
