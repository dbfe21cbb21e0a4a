/*
 * Stands in for the social network's REST interface and login dialogs on three HTTPS test servers,
 * whose path scripts call back into this peer. Calls to the API and video servers go through
 * handle(), which checks the key, session and signature, then answers from built-in auth logic or
 * the test's scripts. Login, permission and feed pages share the same session, token and grant
 * state. One mutex guards all state shared between the test's setup and inspection calls and the
 * server scripts. Every call that reaches handle() is recorded in calls_, with its error code if
 * it failed.
 */
#include "tests/support/social/SocialNetworkPeer.h"

#include "platform/foundation/MarkupText.h"
#include "platform/security/Digest.h"

#include <algorithm>
#include <strings.h>

namespace testsocial {

namespace {

// These two methods skip the session check, and handle() signs them with the application secret.
bool isSpecial(const std::string& method) {
    return method == "facebook.auth.getSession" || method == "facebook.auth.createToken";
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes '+' to a space and valid "%XY" escapes to bytes. A '%' that is not followed by two hex
// digits is kept as it is, so "%zz" and a trailing "%4" pass through unchanged.
std::string formDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// "a=1&b=2" (a query or a url-encoded body) by name.
Params formFields(const std::string& text) {
    Params fields;
    size_t start = 0;
    // Pairs without '=' are dropped. A repeated name keeps its last value, so "a=1&a=2" gives a=2.
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos)
            fields[formDecode(pair.substr(0, equals))] = formDecode(pair.substr(equals + 1));
        start = end + 1;
    }
    return fields;
}

// The fields of a request: its query, then its url-encoded body or multipart parts.
Params fieldsOf(const testnet::Received& request) {
    // Later sources override earlier ones: body fields replace query fields, and named multipart
    // parts replace both.
    Params fields = formFields(request.query);
    for (const auto& [name, value] : formFields(request.body))
        fields[name] = value;
    for (const testnet::Received::Part& part : request.parts)
        if (!part.name.empty()) fields[part.name] = part.content;
    return fields;
}

std::string field(const Params& fields, const char* name) {
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

// A missing field gives an empty value. Escaping keeps quotes and angle brackets in values from
// breaking the attribute.
std::string hidden(const Params& fields, const char* name) {
    return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" +
           plat::escapeMarkup(field(fields, name)) + "\">";
}

testnet::Answer page(const std::string& title, const std::string& body) {
    testnet::Answer a =
        testnet::Answer::text("<html><head><title>" + plat::escapeMarkup(title) +
                              "</title></head><body style=\"margin:0\">" + body + "</body></html>");
    a.contentType = "text/html";
    return a;
}

testnet::Answer notLoggedIn() {
    return page("Not logged in", "<p>Log in first.</p>");
}

// Gives every control a fixed 200×40 block, so controls sit at known positions at the top of the
// page.
constexpr const char* kBlock = "style=\"display:block;margin:0;width:200px;height:40px\"";

testnet::Answer xml(std::string body) {
    testnet::Answer a = testnet::Answer::text(std::move(body));
    a.contentType = "text/xml; charset=utf-8";
    return a;
}

} // namespace

SocialNetworkPeer::SocialNetworkPeer(std::string apiKey, std::string apiSecret)
    : apiKey_(std::move(apiKey)), apiSecret_(std::move(apiSecret)) {
    // All three servers answer only these paths. Any other path gets the TestServer's 404.
    api_.answer("/restserver.php", [this](const testnet::Received& r) { return handle("api", r); });
    video_.answer("/restserver.php", [this](const testnet::Received& r) { return handle("video", r); });
    login_.answer("/login.php", [this](const testnet::Received& r) { return loginPage(r); });
    login_.answer("/connect/prompt_permission.php",
                  [this](const testnet::Received& r) { return permissionPage(r); });
    login_.answer("/connect/prompt_feed.php", [this](const testnet::Received& r) { return feedPage(r); });
    login_.answer("/connect/publish_feed.php", [this](const testnet::Received& r) { return publishFeed(r); });
}

void SocialNetworkPeer::setAccount(const std::string& email, const std::string& password,
                                   const PeerSession& session) {
    std::lock_guard lock(mutex_);
    accounts_.push_back({email, password, session});
}

void SocialNetworkPeer::setLoginRedirect(
    std::function<std::string(const std::string&, const std::string&)> to) {
    std::lock_guard lock(mutex_);
    loginRedirect_ = std::move(to);
}

bool SocialNetworkPeer::hasPermission(uint64_t uid, const std::string& permission) const {
    std::lock_guard lock(mutex_);
    auto it = granted_.find(uid);
    return it != granted_.end() &&
           std::find(it->second.begin(), it->second.end(), permission) != it->second.end();
}

std::vector<PeerPost> SocialNetworkPeer::posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
}

testnet::Answer SocialNetworkPeer::loginPage(const testnet::Received& request) {
    const Params fields = fieldsOf(request);
    std::string title = "Log in";
    if (request.method == "POST") {
        std::lock_guard lock(mutex_);
        for (const Account& account : accounts_) {
            if (account.email != field(fields, "email") || account.password != field(fields, "pass"))
                continue;
            // Tokens are numbered in issue order across all accounts, e.g. "token-1" and then
            // "token-2". The token maps to a copy of the account's session, which getSession later
            // installs.
            const std::string token = "token-" + std::to_string(++issued_);
            tokens_[token] = account.session;
            const std::string next = field(fields, "next");
            return testnet::Answer::redirect(loginRedirect_ ? loginRedirect_(next, token)
                                                            : next + "?auth_token=" + token);
        }
        // Reached when no account matches both e-mail and password. The form is shown again with
        // the hidden fields carried over.
        title = "Wrong password";
    }
    testnet::Answer a =
        page(title, "<form method=\"post\" action=\"/login.php\">"
                    "<input type=\"text\" name=\"email\" " +
                        std::string(kBlock) +
                        ">"
                        "<input type=\"password\" name=\"pass\" " +
                        kBlock + ">" + hidden(fields, "api_key") + hidden(fields, "next") +
                        "<input type=\"submit\" name=\"login\" value=\"Log in\" " + kBlock + "></form>");
    a.headers.emplace_back("Set-Cookie", "login_session=abc; Path=/; Max-Age=3600");
    return a;
}

const PeerSession* SocialNetworkPeer::liveSession(const Params& fields) const {
    auto session = sessions_.find(field(fields, "session_key"));
    // A request without "session_key" looks up the empty key, which matches only if a session with
    // that key was added.
    return session == sessions_.end() || session->second.expired ? nullptr : &session->second;
}

testnet::Answer SocialNetworkPeer::permissionPage(const testnet::Received& request) {
    const Params fields = fieldsOf(request);
    std::lock_guard lock(mutex_);
    const PeerSession* session = liveSession(fields);
    // Applies to POST too, so granting or denying needs a live session.
    if (!session) return notLoggedIn();
    if (request.method == "POST") {
        if (fields.count("grant")) {
            // Grants are kept per user id, not per session. Granting twice stores the permission
            // twice.
            granted_[session->uid].push_back(field(fields, "ext_perm"));
            return testnet::Answer::redirect(field(fields, "next"));
        }
        return testnet::Answer::redirect(field(fields, "cancel"));
    }
    const std::string keep = hidden(fields, "session_key") + hidden(fields, "ext_perm") +
                             hidden(fields, "next") + hidden(fields, "cancel") + hidden(fields, "api_key");
    const std::string form =
        "<form method=\"post\" action=\"/connect/prompt_permission.php\" style=\"margin:0\">";
    return page("Permission", form + keep + "<input type=\"submit\" name=\"grant\" value=\"Allow\" " +
                                  kBlock + "></form>" + form + keep +
                                  "<input type=\"submit\" name=\"deny\" value=\"Don't Allow\" " + kBlock +
                                  "></form><p>" + plat::escapeMarkup(field(fields, "ext_perm")) + "</p>");
}

testnet::Answer SocialNetworkPeer::feedPage(const testnet::Received& request) {
    const Params fields = fieldsOf(request);
    std::lock_guard lock(mutex_);
    const PeerSession* session = liveSession(fields);
    // A GET is treated like a missing session, because the dialog is opened by a POST.
    if (request.method != "POST" || !session) return notLoggedIn();
    return page("Post to wall",
                "<form method=\"post\" action=\"/connect/publish_feed.php\" style=\"margin:0\">"
                "<input type=\"text\" name=\"user_message\" " +
                    std::string(kBlock) + ">" + hidden(fields, "session_key") + hidden(fields, "attachment") +
                    hidden(fields, "action_links") + hidden(fields, "target_id") +
                    hidden(fields, "callback") + "</form><a href=\"" +
                    plat::escapeMarkup(field(fields, "cancel")) + "\" " + kBlock + ">Skip</a><p>" +
                    plat::escapeMarkup(field(fields, "user_message_prompt")) + "</p>");
}

testnet::Answer SocialNetworkPeer::publishFeed(const testnet::Received& request) {
    const Params fields = fieldsOf(request);
    std::lock_guard lock(mutex_);
    const PeerSession* session = liveSession(fields);
    if (request.method != "POST" || !session) return notLoggedIn();
    posts_.push_back({session->uid, field(fields, "attachment"), field(fields, "user_message"),
                      field(fields, "action_links"), field(fields, "target_id")});
    // The id is the post's 1-based position among all posts, so the first post redirects with
    // "?post_id=1".
    return testnet::Answer::redirect(field(fields, "callback") + "?post_id=" + std::to_string(posts_.size()));
}

std::string SocialNetworkPeer::apiHost() const {
    return api_.host();
}
std::string SocialNetworkPeer::videoHost() const {
    return video_.host();
}
std::string SocialNetworkPeer::loginHost() const {
    return login_.host();
}

void SocialNetworkPeer::addSession(const PeerSession& session) {
    std::lock_guard lock(mutex_);
    sessions_[session.key] = session;
}

void SocialNetworkPeer::expireSession(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Indexing inserts a default entry for an unknown key, so an unknown key ends up present but
    // expired and still fails the checks.
    sessions_[key].expired = true;
}

void SocialNetworkPeer::issueAuthToken(const std::string& token, const PeerSession& session) {
    std::lock_guard lock(mutex_);
    tokens_[token] = session;
}

void SocialNetworkPeer::answer(const std::string& method, std::function<std::string(const Params&)> script) {
    std::lock_guard lock(mutex_);
    // Script results are wrapped as a 200 text/xml answer. A script throws off no status of its
    // own here.
    scripts_[method] = [script = std::move(script)](const Params& params) { return xml(script(params)); };
}

void SocialNetworkPeer::answer(const std::string& method, testnet::Answer whole) {
    std::lock_guard lock(mutex_);
    // The same stored answer is returned for every call, whatever the params.
    scripts_[method] = [whole = std::move(whole)](const Params&) { return whole; };
}

void SocialNetworkPeer::answer(const std::string& method, std::string body) {
    // Delegates to the function overload, so a fixed body is also served as text/xml.
    answer(method, [body = std::move(body)](const Params&) { return body; });
}

std::vector<PeerCall> SocialNetworkPeer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Echoes the checked parameters back inside "request_args", escaping keys and values.
std::string SocialNetworkPeer::errorXML(int code, const std::string& message, const Params& args) {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<error_response>\n  <error_code>" +
                       std::to_string(code) + "</error_code>\n  <error_msg>" + plat::escapeMarkup(message) +
                       "</error_msg>\n  <request_args list=\"true\">\n";
    for (const auto& [key, value] : args)
        body += "    <arg>\n      <key>" + plat::escapeMarkup(key) + "</key>\n      <value>" +
                plat::escapeMarkup(value) + "</value>\n    </arg>\n";
    return body + "  </request_args>\n</error_response>\n";
}

std::string SocialNetworkPeer::signatureOf(const Params& params, const std::string& secret) {
    std::vector<std::string> names;
    for (const auto& [name, value] : params)
        if (name != "sig" && strcasecmp(name.c_str(), "video") != 0) names.push_back(name);
    // Names are ordered without regard to case before joining. For params api_key=k, method=m and
    // sig=x with secret s, this hashes "api_key=kmethod=ms".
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
    // Only multipart parts become params. The query and any url-encoded body are ignored here, so
    // API calls must arrive as multipart. Parts without a name are kept as files.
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
    // The error echo leaves out the "video" part, which can be large.
    Params args = p;
    args.erase("video");
    // Every failure is recorded with its code before the error XML is built.
    auto fail = [&](int code, const std::string& message) {
        call.errorCode = code;
        calls_.push_back(call);
        return xml(errorXML(code, message, args));
    };
    // The key is checked first, so a call with a bad key and a bad session reports 101.
    if (value("api_key") != apiKey_) return fail(101, "Invalid API key");
    const PeerSession* session = nullptr;
    if (!isSpecial(method)) {
        auto it = sessions_.find(value("session_key"));
        if (it == sessions_.end() || it->second.expired)
            return fail(102, "Session key invalid or no longer valid");
        session = &it->second;
    }
    // The session secret applies only when a session was looked up (never for the auth methods)
    // and "ss" is exactly "1".
    const std::string secret = session && value("ss") == "1" ? session->secret : apiSecret_;
    if (value("sig") != signatureOf(p, secret)) return fail(104, "Incorrect signature");

    if (method == "facebook.auth.getSession") {
        auto it = tokens_.find(value("auth_token"));
        // An unknown token fails with 100 even though the signature already passed.
        if (it == tokens_.end()) return fail(100, "Invalid parameter");
        const PeerSession s = it->second;
        // Installs the token's session so later calls with its key pass the session check. The
        // token stays valid and can be traded again.
        sessions_[s.key] = s;
        calls_.push_back(call);
        return xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auth_getSession_response>\n  <session_key>" +
                   s.key + "</session_key>\n  <uid>" + std::to_string(s.uid) + "</uid>\n  <expires>" +
                   s.expires + "</expires>\n  <secret>" + s.secret +
                   "</secret>\n</auth_getSession_response>\n");
    }
    auto script = scripts_.find(method);
    // Built-in only while no script exists under the exact name. The built-in itself matches the
    // name without regard to case. The session is set here because this method is not one of the
    // special ones.
    if (script == scripts_.end() && strcasecmp(method.c_str(), "users.hasAppPermission") == 0) {
        calls_.push_back(call);
        auto granted = granted_.find(session->uid);
        const bool has = granted != granted_.end() &&
                         std::find(granted->second.begin(), granted->second.end(), value("ext_perm")) !=
                             granted->second.end();
        return xml(
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<users_hasAppPermission_response>") +
            (has ? "1" : "0") + "</users_hasAppPermission_response>\n");
    }
    // Scripts are looked up by exact name, so a differently-cased method counts as unknown.
    if (script == scripts_.end()) return fail(3, "Unknown method");
    calls_.push_back(call);
    return script->second(p);
}

} // namespace testsocial
