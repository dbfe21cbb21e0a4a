/*
 * Builds one PUT request from the settings' host and credential and sends it from a worker thread;
 * the completion does nothing, so no caller ever hears how it went.
 */
#include "sharing/VideoLinkRegistration.h"

#include "online/net/URLEncoding.h"
#include "platform/foundation/Settings.h"
#include "platform/net/URLConnection.h"
#include "platform/security/DeviceIdentifier.h"
#include "platform/services/BackgroundWork.h"

namespace {

constexpr char kProductIdentifier[] = "Jibberpim";
constexpr double kRegistrationTimeout = 30;

} // namespace

void VideoLinkRegistration::registerVideoLink(const std::string& videoUrl) {
    const plat::Settings& settings = plat::Settings::shared();
    const std::optional<std::string> host = settings.string("videolink.host");
    const std::optional<std::string> credential = settings.string("videolink.credential");
    // An empty value counts as missing, so settings that name the keys but leave them blank send
    // nothing.
    if (!host || host->empty() || !credential || credential->empty()) return;

    plat::URLRequest request("https://" + *host + "/rest/v1/yabblers-web/" + kProductIdentifier +
                                 "/?videoUrl=" + URL_UTF8EncodedString(videoUrl) +
                                 "&deviceId=" + URL_UTF8EncodedString(plat::deviceIdentifier()),
                             kRegistrationTimeout);
    request.method = "PUT";
    request.setBasicAuthorization(*credential);
    // The lambda captures the request by value, so the worker keeps its own copy after this method
    // has returned.
    plat::runInBackground(
        [request] {
            const plat::URLConnection::Result first = plat::URLConnection::sendSynchronousRequest(request);
            // A server error is tried once more; a request that got no answer is not.
            if (!first.error && first.response && first.response->statusCode >= 500)
                plat::URLConnection::sendSynchronousRequest(request);
        },
        [] {});
}
