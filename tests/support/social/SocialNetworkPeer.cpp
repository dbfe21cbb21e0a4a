#include "tests/support/social/SocialNetworkPeer.h"

#include "platform/security/Digest.h"

#include <algorithm>
#include <strings.h>

namespace testsocial {

namespace {

std::string hostOf(const testnet::TestServer& server) {
    return "127.0.0.1:" + std::to_string(server.port());
}

bool isSpecial(const std::string& method) {
    return method == "facebook.auth.getSession" || method == "facebook.auth.createToken";
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

testnet::Answer xml(std::string body) {
    testnet::Answer a = testnet::Answer::text(std::move(body));
    a.contentType = "text/xml; charset=utf-8";
    return a;
}

} // namespace

SocialNetworkPeer::SocialNetworkPeer(std::string apiKey, std::string apiSecret)
    : apiKey_(std::move(apiKey)), apiSecret_(std::move(apiSecret)) {
    api_.answer("/restserver.php", [this](const testnet::Received& r) { return handle("api", r); });
    video_.answer("/restserver.php", [this](const testnet::Received& r) { return handle("video", r); });
    testnet::Answer page = testnet::Answer::text("<html><body>logged in</body></html>");
    page.contentType = "text/html";
    page.headers.emplace_back("Set-Cookie", "login_session=abc; Path=/; Max-Age=3600");
    login_.answer("/login.php", page);
}

std::string SocialNetworkPeer::apiHost() const {
    return hostOf(api_);
}
std::string SocialNetworkPeer::videoHost() const {
    return hostOf(video_);
}
std::string SocialNetworkPeer::loginHost() const {
    return hostOf(login_);
}

void SocialNetworkPeer::addSession(const PeerSession& session) {
    std::lock_guard lock(mutex_);
    sessions_[session.key] = session;
}

void SocialNetworkPeer::expireSession(const std::string& key) {
    std::lock_guard lock(mutex_);
    sessions_[key].expired = true;
}

void SocialNetworkPeer::issueAuthToken(const std::string& token, const PeerSession& session) {
    std::lock_guard lock(mutex_);
    tokens_[token] = session;
}

void SocialNetworkPeer::answer(const std::string& method, std::function<std::string(const Params&)> script) {
    std::lock_guard lock(mutex_);
    scripts_[method] = std::move(script);
}

void SocialNetworkPeer::answer(const std::string& method, std::string body) {
    answer(method, [body = std::move(body)](const Params&) { return body; });
}

std::vector<PeerCall> SocialNetworkPeer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::string SocialNetworkPeer::errorXML(int code, const std::string& message, const Params& args) {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<error_response>\n  <error_code>" +
                       std::to_string(code) + "</error_code>\n  <error_msg>" + escaped(message) +
                       "</error_msg>\n  <request_args list=\"true\">\n";
    for (const auto& [key, value] : args)
        body += "    <arg>\n      <key>" + escaped(key) + "</key>\n      <value>" + escaped(value) +
                "</value>\n    </arg>\n";
    return body + "  </request_args>\n</error_response>\n";
}

std::string SocialNetworkPeer::signatureOf(const Params& params, const std::string& secret) {
    std::vector<std::string> names;
    for (const auto& [name, value] : params)
        if (name != "sig" && strcasecmp(name.c_str(), "video") != 0) names.push_back(name);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    std::string text;
    for (const std::string& name : names)
        text += name + "=" + params.at(name);
    return plat::md5Hex(text + secret);
}

testnet::Answer SocialNetworkPeer::handle(const std::string& server, const testnet::Received& request) {
    PeerCall call{server, {}, {}, request, 0};
    for (const testnet::Received::Part& part : request.parts) {
        if (part.name.empty())
            call.files.push_back(part);
        else
            call.params[part.name] = part.content;
    }
    const Params& p = call.params;
    auto value = [&p](const char* name) {
        auto it = p.find(name);
        return it == p.end() ? std::string() : it->second;
    };
    const std::string method = value("method");

    std::lock_guard lock(mutex_);
    Params args = p;
    args.erase("video");
    auto fail = [&](int code, const std::string& message) {
        call.errorCode = code;
        calls_.push_back(call);
        return xml(errorXML(code, message, args));
    };
    if (value("api_key") != apiKey_) return fail(101, "Invalid API key");
    const PeerSession* session = nullptr;
    if (!isSpecial(method)) {
        auto it = sessions_.find(value("session_key"));
        if (it == sessions_.end() || it->second.expired)
            return fail(102, "Session key invalid or no longer valid");
        session = &it->second;
    }
    const std::string secret = session && value("ss") == "1" ? session->secret : apiSecret_;
    if (value("sig") != signatureOf(p, secret)) return fail(104, "Incorrect signature");

    if (method == "facebook.auth.getSession") {
        auto it = tokens_.find(value("auth_token"));
        if (it == tokens_.end()) return fail(100, "Invalid parameter");
        const PeerSession s = it->second;
        sessions_[s.key] = s;
        calls_.push_back(call);
        return xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auth_getSession_response>\n  <session_key>" +
                   s.key + "</session_key>\n  <uid>" + std::to_string(s.uid) + "</uid>\n  <expires>" +
                   s.expires + "</expires>\n  <secret>" + s.secret +
                   "</secret>\n</auth_getSession_response>\n");
    }
    auto script = scripts_.find(method);
    if (script == scripts_.end()) return fail(3, "Unknown method");
    calls_.push_back(call);
    return xml(script->second(p));
}

} // namespace testsocial
