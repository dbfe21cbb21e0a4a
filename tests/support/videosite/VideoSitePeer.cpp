#include "tests/support/videosite/VideoSitePeer.h"

#include <expat.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <strings.h>
#include <thread>

namespace testvideosite {

namespace {

// Compares names case-insensitively, as HTTP header names are, and returns the first match's
// value, or nullopt when no field has the name.
std::optional<std::string> fieldOf(const testnet::Fields& fields, const std::string& name) {
    for (const auto& [key, value] : fields)
        if (::strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return std::nullopt;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes form encoding: '+' becomes a space and '%' with two hex digits becomes that byte, so
// "%41+b" gives "A b"; a '%' without two hex digits after it is kept as it stands.
std::string formDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits at '&' and each pair at its first '='. A pair without '=' gets an empty value, and a
// later duplicate name overwrites an earlier one, so "a=1&b&a=2" gives a=2 and b empty.
std::map<std::string, std::string> formFields(std::string_view body) {
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        const size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body.remove_prefix(amp == std::string_view::npos ? body.size() : amp + 1);
        const size_t equals = pair.find('=');
        fields[formDecoded(pair.substr(0, equals))] =
            equals == std::string_view::npos ? "" : formDecoded(pair.substr(equals + 1));
    }
    return fields;
}

// The parts of a multipart body, or nothing when it is not one.
std::optional<std::vector<Upload::Part>> multipartParts(const std::string& contentType,
                                                        const std::string& body) {
    const size_t at = contentType.find("boundary=");
    if (at == std::string::npos) return std::nullopt;
    // Takes everything after "boundary=" (nine characters) to the end of the header, or only the
    // text between quotes when it is quoted.
    std::string boundary = contentType.substr(at + 9);
    if (!boundary.empty() && boundary.front() == '"')
        boundary = boundary.substr(1, boundary.find('"', 1) - 1);
    // The body must open with the first delimiter, and each later delimiter starts with the CRLF
    // that ends the previous part's content.
    const std::string first = "--" + boundary + "\r\n", next = "\r\n--" + boundary;
    if (!body.starts_with(first)) return std::nullopt;
    std::vector<Upload::Part> parts;
    size_t pos = first.size();
    for (;;) {
        const size_t end = body.find(next, pos);
        if (end == std::string::npos) return std::nullopt;
        const size_t headersEnd = body.find("\r\n\r\n", pos);
        if (headersEnd == std::string::npos || headersEnd > end) return std::nullopt;
        Upload::Part part;
        for (size_t line = pos; line < headersEnd;) {
            // The min keeps a header line from running past the blank line; every header line
            // needs a colon or the body is not taken as multipart.
            const size_t lineEnd = std::min(body.find("\r\n", line), headersEnd);
            const std::string text = body.substr(line, lineEnd - line);
            const size_t colon = text.find(':');
            if (colon == std::string::npos) return std::nullopt;
            const size_t value = text.find_first_not_of(' ', colon + 1);
            part.headers.emplace_back(text.substr(0, colon),
                                      value == std::string::npos ? "" : text.substr(value));
            line = lineEnd + 2;
        }
        part.content = body.substr(headersEnd + 4, end - headersEnd - 4);
        parts.push_back(std::move(part));
        pos = end + next.size();
        // A delimiter followed by "--" and CRLF closes the body only when nothing comes after it;
        // otherwise a CRLF must follow and another part begins, and anything else rejects the
        // whole body.
        if (body.compare(pos, 4, "--\r\n") == 0 && pos + 4 == body.size()) return parts;
        if (body.compare(pos, 2, "\r\n") != 0) return std::nullopt;
        pos += 2;
    }
}

std::string localName(const XML_Char* name) {
    std::string_view whole(name);
    return std::string(whole.substr(whole.rfind('\x01') + 1)); // npos + 1 == 0
}

// The media group of an Atom entry, elements and attributes by local name.
Upload::Metadata metadataOf(const std::string& xml) {
    struct State {
        Upload::Metadata metadata;
        std::string element, text;
    } state;
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto& s = *static_cast<State*>(data);
            s.element = localName(name);
            s.text.clear();
            // Attributes come as a null-terminated list of name and value pairs; only the type of
            // title and description and the scheme of category are kept.
            for (const XML_Char** a = attributes; a[0]; a += 2) {
                const std::string attribute = localName(a[0]);
                if (s.element == "title" && attribute == "type") s.metadata.titleType = a[1];
                if (s.element == "description" && attribute == "type") s.metadata.descriptionType = a[1];
                if (s.element == "category" && attribute == "scheme") s.metadata.categoryScheme = a[1];
            }
            // A private element anywhere marks the upload private, whatever its content.
            if (s.element == "private") s.metadata.isPrivate = true;
        },
        [](void* data, const XML_Char* name) {
            auto& s = *static_cast<State*>(data);
            const std::string element = localName(name);
            // Text is cleared at every start and end tag, so an end tag sees only the characters
            // after the last tag before it.
            if (element == "title") s.metadata.title = s.text;
            if (element == "description") s.metadata.description = s.text;
            if (element == "category") s.metadata.category = s.text;
            if (element == "keywords") s.metadata.keywords = s.text;
            s.text.clear();
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        static_cast<State*>(data)->text.append(text, size_t(length));
    });
    // Parses the whole entry in one call; readable is true only without a parse error, and fields
    // set before an error stay filled.
    state.metadata.readable = XML_Parse(parser, xml.data(), int(xml.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return state.metadata;
}

} // namespace

std::optional<std::string> Upload::header(const std::string& name) const {
    return fieldOf(headers, name);
}

std::optional<std::string> Upload::Part::header(const std::string& name) const {
    return fieldOf(headers, name);
}

struct VideoSitePeer::Impl {
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopped = false;
    bool holding = false;
    std::map<std::string, std::pair<std::string, std::string>> accounts; // name: password, token
    std::optional<std::string> loginFailure;
    std::string developerKey;
    std::optional<std::vector<std::pair<std::string, std::string>>> links;
    std::vector<Login> logins;
    std::vector<Upload> uploads;
    std::vector<std::string> entryFetches;
    // Count of successful uploads, which is also the number in the newest video id.
    int entries = 0;

    // Every fetch is recorded, including those answered with 404.
    void entry(const httplib::Request& request, httplib::Response& response) {
        const std::string path = request.path;
        const std::string id = path.substr(path.rfind('/') + 1);
        std::lock_guard lock(mutex);
        entryFetches.push_back(path);
        // Serves only "video<n>" with n up to the uploads so far: after two uploads "video2" is
        // answered and "video3" gets 404. The "0" prefix makes a bare "video" parse as 0.
        if (id.empty() || !id.starts_with("video") || std::stoi("0" + id.substr(5)) > entries) {
            response.status = 404;
            return;
        }
        response.set_content(
            "<?xml version='1.0' encoding='UTF-8'?><entry xmlns='http://www.w3.org/2005/Atom' "
            "xmlns:media='http://search.yahoo.com/mrss/'><id>" +
                id + "</id><media:group><media:content url='" + VideoSitePeer::playerURL(id) +
                "' type='application/x-shockwave-flash' medium='video' isDefault='true'/>"
                "<media:thumbnail url='" +
                VideoSitePeer::thumbnailURL(id) + "' height='90' width='120'/></media:group></entry>",
            "application/atom+xml");
    }

    void login(const httplib::Request& request, const std::string& body, httplib::Response& response) {
        // Every login is recorded before the answer is chosen; the form's operator[] below adds
        // missing fields as empty only to this local copy, not the recorded one.
        Login got{request.get_header_value("Content-Type"), formFields(body)};
        std::lock_guard lock(mutex);
        logins.push_back(got);
        // A scripted failure takes precedence over the accounts.
        if (loginFailure) {
            response.status = 403;
            response.set_content(*loginFailure, "text/plain");
            return;
        }
        const auto account = accounts.find(got.form["Email"]);
        if (account == accounts.end() || account->second.first != got.form["Passwd"]) {
            response.status = 403;
            response.set_content("Error=BadAuthentication\n", "text/plain");
            return;
        }
        // The token given to addAccount comes back after "Auth=", and uploads must later present
        // it.
        response.set_content("SID=sid-" + account->first + "\nLSID=lsid-" + account->first +
                                 "\nAuth=" + account->second.second + "\n",
                             "text/plain");
    }

    void upload(const httplib::Request& request, const httplib::ContentReader& reader,
                httplib::Response& response) {
        // Without a Content-Length header the declared length stays 0.
        Upload got;
        got.path = request.path;
        for (const auto& [name, value] : request.headers)
            got.headers.emplace_back(name, value);
        if (request.has_header("Content-Length"))
            got.declaredLength = std::stoul(request.get_header_value("Content-Length"));
        std::string body;
        bool held = false;
        // The hold is checked once, after the first chunk arrives, so a held upload has some bytes
        // but reads no more until release() or the destructor; waiting releases the mutex so the
        // test thread can act meanwhile.
        const bool read = reader([&](const char* data, size_t length) {
            body.append(data, length);
            if (!held) {
                held = true;
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !holding || stopped; });
            }
            return true;
        });
        got.receivedLength = body.size();
        // Complete only when reading succeeded and exactly the declared bytes arrived; a client
        // that closes mid-body leaves complete false, with receivedLength showing how far it got.
        got.complete = read && body.size() == got.declaredLength;
        // Parts and metadata come only from a complete body; a body that is not multipart leaves
        // parts empty.
        if (got.complete) {
            if (auto parts = multipartParts(request.get_header_value("Content-Type"), body))
                got.parts = *parts;
            if (!got.parts.empty()) got.metadata = metadataOf(got.parts.front().content);
        }
        std::lock_guard lock(mutex);
        const std::optional<std::string> token = got.header("Authorization");
        const std::optional<std::string> key = got.header("X-GData-Key");
        bool knownToken = false;
        // The Authorization header must equal "GoogleLogin auth=" followed by some account's
        // token; a missing header matches none.
        for (const auto& [name, account] : accounts)
            knownToken = knownToken || token == "GoogleLogin auth=" + account.second;
        // Checks go key, token, body, so a request failing several gets the first status: 403
        // before 401 before 400.
        if (key != "key=" + developerKey) {
            response.status = 403;
            response.set_content("Invalid developer key", "text/plain");
        } else if (!knownToken) {
            response.status = 401;
            response.set_content("Token invalid", "text/plain");
        } else if (!got.complete || got.parts.size() != 2 || !got.metadata.readable) {
            response.status = 400;
            response.set_content("Bad upload", "text/plain");
        } else {
            // Pre-increment numbers videos from 1: the first good upload is "video1".
            const std::string id = "video" + std::to_string(++entries);
            // Scripted links replace both defaults; the default self link points at this peer's
            // own entry path, which entry() answers.
            std::vector<std::pair<std::string, std::string>> answerLinks =
                links.value_or(std::vector<std::pair<std::string, std::string>>{
                    {"alternate", "https://video.example/watch?v=" + id},
                    {"self", "https://127.0.0.1:" + std::to_string(port) +
                                 "/feeds/api/users/default/uploads/" + id}});
            std::string entry = "<?xml version='1.0' encoding='UTF-8'?><entry><id>" + id + "</id>";
            for (const auto& [rel, href] : answerLinks)
                entry += "<link rel='" + rel + "' type='text/html' href='" + href + "'/>";
            entry += "</entry>";
            response.status = 201;
            response.set_content(entry, "application/atom+xml");
        }
        // Every upload is recorded, accepted or not, and the notify wakes waitForUploads().
        uploads.push_back(std::move(got));
        changed.notify_all();
    }
};

VideoSitePeer::VideoSitePeer() : impl_(std::make_unique<Impl>()) {
    const testnet::CertificateFiles& files = testnet::trustedCertificateFiles();
    impl_->server = std::make_unique<httplib::SSLServer>(files.certificate.c_str(), files.key.c_str());
    httplib::SSLServer& server = *impl_->server;
    if (!server.is_valid()) throw std::runtime_error("video-site peer: the certificate does not load");
    // One request per connection, so each login and upload arrives on its own connection.
    server.set_keep_alive_max_count(1);
    // Handlers keep the raw Impl pointer; it stays valid because the destructor stops and joins
    // the server thread before impl_ is destroyed.
    Impl* impl = impl_.get();
    // A single POST route with a content reader lets an upload read its body chunk by chunk, which
    // the hold needs; a login body is read whole before login() runs.
    server.Post(".*", [impl](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& reader) {
        if (request.path == "/accounts/ClientLogin") {
            std::string body;
            reader([&](const char* data, size_t length) {
                body.append(data, length);
                return true;
            });
            impl->login(request, body, response);
        } else if (request.path.starts_with("/feeds/api/users/") && request.path.ends_with("/uploads")) {
            impl->upload(request, reader, response);
        } else {
            response.status = 404;
        }
    });
    server.Get("/feeds/api/users/[^/]+/uploads/[^/]+",
               [impl](const httplib::Request& request, httplib::Response& response) {
                   impl->entry(request, response);
               });
    // Binding to a free port before listening gives the port host() reports; a non-positive result
    // means binding failed.
    impl_->port = server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("video-site peer: cannot bind to 127.0.0.1");
    impl_->thread = std::thread([&server] { server.listen_after_bind(); });
    // Waits until the listening thread runs, so the peer accepts connections once the constructor
    // returns.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopped is set under the lock before notifying so a held upload cannot miss the wake-up; the
// server stops only after, and join waits for handlers still running.
VideoSitePeer::~VideoSitePeer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopped = true;
    }
    impl_->changed.notify_all();
    impl_->server->stop();
    impl_->thread.join();
}

std::string VideoSitePeer::host() const {
    return testnet::loopbackHost(impl_->port);
}

void VideoSitePeer::addAccount(const std::string& username, const std::string& password,
                               const std::string& token) {
    std::lock_guard lock(impl_->mutex);
    impl_->accounts[username] = {password, token};
}

void VideoSitePeer::setDeveloperKey(const std::string& key) {
    std::lock_guard lock(impl_->mutex);
    impl_->developerKey = key;
}

// Empty text turns the scripted failure off; any other text becomes the body of every later 403
// login answer.
void VideoSitePeer::failLogins(const std::string& answerLines) {
    std::lock_guard lock(impl_->mutex);
    impl_->loginFailure = answerLines.empty() ? std::nullopt : std::optional(answerLines);
}

void VideoSitePeer::setEntryLinks(std::vector<std::pair<std::string, std::string>> links) {
    std::lock_guard lock(impl_->mutex);
    impl_->links = std::move(links);
}

std::string VideoSitePeer::playerURL(const std::string& id) {
    return "https://video.example/v/" + id + "?f=user_uploads";
}

std::string VideoSitePeer::thumbnailURL(const std::string& id) {
    return "https://images.example/vi/" + id + "/default.jpg";
}

// Returns a copy taken under the lock, as logins() and uploads() do, so the caller's vector stays
// fixed while the server records more.
std::vector<std::string> VideoSitePeer::entryFetches() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->entryFetches;
}

// Affects only uploads whose first chunk arrives after this call.
void VideoSitePeer::holdUploads() {
    std::lock_guard lock(impl_->mutex);
    impl_->holding = true;
}

void VideoSitePeer::release() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->holding = false;
    }
    impl_->changed.notify_all();
}

std::vector<Login> VideoSitePeer::logins() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->logins;
}

std::vector<Upload> VideoSitePeer::uploads() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->uploads;
}

// True once at least count uploads have ended, counting those that ended before the call; false if
// limit passes first.
bool VideoSitePeer::waitForUploads(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] { return impl_->uploads.size() >= count; });
}

} // namespace testvideosite
